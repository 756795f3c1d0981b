// zu key, url, hex, uuid, tempname, time, ip, errstr: text in, text out.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "zudiri.hpp"

namespace zu {
namespace {

int key(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  std::string text = text_argument(args[1]);
  if (args[0] == "encode") {
    auto hex = zudiri::encode_key(text);
    if (!hex)
      return fail("key", text.empty() ? "empty text" : "text too long (2039 bytes at most)");
    std::cout << *hex << "\n";
    return kOk;
  }
  if (args[0] == "decode") {
    auto plain = zudiri::decode_key(text);
    if (!plain) return fail("key", "not a key text made by this library");
    std::cout << *plain << "\n";
    return kOk;
  }
  throw UsageError{"expected encode or decode"};
}

int url(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  std::string text = text_argument(args[1]);
  if (args[0] == "encode") {
    std::cout << zudiri::encode_url(text) << "\n";
  } else if (args[0] == "decode") {
    std::cout << zudiri::decode_url(text) << "\n";
  } else {
    throw UsageError{"expected encode or decode"};
  }
  return kOk;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex(std::vector<std::string> &args) {
  Options options(args, {{"decode", 'd', false}});
  bool decode = options.has("decode");
  // "encode" and "decode" name the direction; "zu hex [-d] TEXT" still works.
  if (args.size() == 2 && (args[0] == "encode" || args[0] == "decode")) {
    decode = decode || args[0] == "decode";
    args.erase(args.begin());
  }
  expect_count(args, 1, 1);
  std::string text = bytes_argument(args[0]);
  std::string out;
  if (!decode) {
    char pair[3];
    for (char c : text) out += zoChar2Hex(static_cast<unsigned char>(c), pair);
    std::cout << out << "\n";
    return kOk;
  }
  // Blanks and line ends between the pairs are layout, as for xxd -r -p.
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (!is_hex(c)) return fail("hex", std::string("not a hex digit: '") + c + "'");
    digits += c;
  }
  if (digits.size() % 2 != 0) return fail("hex", "odd number of hex digits");
  for (size_t i = 0; i < digits.size(); i += 2)
    out += static_cast<char>(zoHex2Char(digits.c_str() + i));
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  return std::cout.flush() ? kOk : fail("hex", std::strerror(errno));
}

int uuid(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 1);
  int length = args.empty() ? 24 : to_int(args[0]);
  if (length < 1 || length > 4096) throw UsageError{"LEN must be 1 to 4096"};
  std::cout << zudiri::make_uuid(length) << "\n";
  return kOk;
}

int tempname(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 2);
  const char *directory = args.size() > 0 && !args[0].empty() ? args[0].c_str() : nullptr;
  const char *extension = args.size() > 1 ? args[1].c_str() : nullptr;
  std::string name = zudiri::temp_name(directory, extension);
  if (name.empty()) return fail(args.empty() ? "tempname" : args[0], "cannot make a name there");
  std::cout << name << "\n";
  return kOk;
}

int time(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 1);
  std::string format = args.empty() ? "%Y/%m/%d %H:%M:%S" : args[0];
  std::cout << zudiri::current_time(format.c_str()) << "\n";
  return kOk;
}

int ip(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 0);
  char address[64] = {};
  if (zoGetIPAddress(address, sizeof address - 1) != 0)
    return fail("ip", "the host's address cannot be found");
  std::cout << address << "\n";
  return kOk;
}

// The library's own texts are Korean in code page 949; --utf8 converts them.
std::string to_utf8(const std::string &cp949) {
  iconv_t cd = iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) return cp949;
  std::string out(cp949.size() * 3 + 16, '\0');
  char *in = const_cast<char *>(cp949.data());
  size_t in_left = cp949.size();
  char *to = out.data();
  size_t out_left = out.size();
  size_t rc = iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return cp949;
  out.resize(out.size() - out_left);
  return out;
}

int errstr(std::vector<std::string> &args) {
  Options options(args, {{"sockets", 0, false}, {"utf8", 0, false}});
  bool sockets = options.has("sockets");
  bool utf8 = options.has("utf8");
  expect_count(args, 1, 1);
  int code = to_int(args[0]);
  errno = code;
  std::string text = zoGetErrString(nullptr, sockets ? 1 : 0);
  std::cout << (utf8 ? to_utf8(text) : text) << "\n";
  return kOk;
}

}  // namespace

const std::vector<Command> &text_commands() {
  static const std::vector<Command> commands = {
      {"key", "turn a short secret into hex key text and back",
       "usage: zu key encode TEXT|-\n       zu key decode HEX|-\n"
       "Hides short secrets from casual reading; anyone with the library can decode.\n",
       key},
      {"url", "escape text for a URL and back",
       "usage: zu url encode TEXT|-\n       zu url decode TEXT|-\n", url},
      {"hex", "bytes to upper-case hex digits and back, byte for byte",
       "usage: zu hex encode TEXT|-\n       zu hex decode HEX|-\n       zu hex [-d] TEXT|-\n"
       "encode prints two digits per byte of TEXT (every byte of standard input\n"
       "for -), then a line end. decode writes exactly the bytes the digits name,\n"
       "nothing more; blanks and line ends between pairs are skipped.\n",
       hex},
      {"uuid", "a unique identifier of LEN characters (24)", "usage: zu uuid [LEN]\n", uuid},
      {"tempname", "a fresh temporary file name (nothing is created)",
       "usage: zu tempname [DIR] [EXT]\nDIR defaults to $TMPDIR or /tmp, EXT to tmp.\n", tempname},
      {"time", "the local time, strftime FORMAT (%Y/%m/%d %H:%M:%S)",
       "usage: zu time [FORMAT]\nThe result is cut at 27 characters.\n", time},
      {"ip", "the host's first IPv4 address", "usage: zu ip\n", ip},
      {"errstr", "the library's text for an errno CODE",
       "usage: zu errstr [--sockets] [--utf8] CODE\n"
       "Texts of the library's own are code page 949 bytes; --utf8 converts them.\n"
       "--sockets translates CODE to its WinSock number and uses that table.\n",
       errstr},
  };
  return commands;
}

}  // namespace zu
