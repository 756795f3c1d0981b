// zu key, url, hex, uuid, tempname, time, ip, errstr: text in, text out.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "sys/tool.h"
#include "zudiri.hpp"

namespace zu {
namespace {

constexpr const char *kNulByte = "the text holds a NUL byte, which the library cannot take";

// std::string keeps its own length, so a NUL inside the text is found here even though c_str()
// would end the text at it.
bool has_nul(const std::string &text) { return text.find('\0') != std::string::npos; }

int key(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  std::string text = text_argument(args[1]);
  // Any other first operand is a usage error, thrown rather than returned through fail.
  if (args[0] != "encode" && args[0] != "decode") throw UsageError{"expected encode or decode"};
  // Checked before either direction, so no text with a NUL ever reaches the library.
  if (has_nul(text)) return fail("key", kNulByte);
  if (args[0] == "encode") {
    auto hex = zudiri::encode_key(text);
    // The library gives no reason for an empty result, so the message is chosen here: empty input
    // is one case, and anything else is taken as too long.
    if (!hex)
      return fail("key", text.empty() ? "empty text" : "text too long (2039 bytes at most)");
    std::cout << *hex << "\n";
    return kOk;
  }
  auto plain = zudiri::decode_key(text);
  if (!plain) return fail("key", "not a key text made by this library");
  std::cout << *plain << "\n";
  return kOk;
}

// ASCII digits only, in either case, matching the check bad_escape needs before the library
// decodes.
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What is wrong with the escapes of TEXT, or "". The library decodes any two
// characters after "%" by arithmetic ("%zz" gives "S"), keeps an escape cut
// short by the end ("%4") and ends its text at "%00", all without a word.
std::string bad_escape(const std::string &text) {
  // Byte numbers in the messages count from 1. For "a%4", i is 1, substr gives "%4" and the
  // message reads "invalid escape '%4' at byte 2".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // substr stops at the end of the text, so an escape cut short comes out shorter than 3 and
    // fails the size test below.
    std::string escape = text.substr(i, 3);
    std::string where = "'" + escape + "' at byte " + std::to_string(i + 1);
    if (escape.size() < 3 || !is_hex(escape[1]) || !is_hex(escape[2]))
      return "invalid escape " + where + ": '%' takes two hex digits";
    if (escape[1] == '0' && escape[2] == '0')
      return "escape " + where + " is a NUL byte, which the decoded text cannot hold";
    // This skips the two digits just checked, so in "%2541" the "41" after "%25" is not read as
    // the start of another escape.
    i += 2;
  }
  return {};
}

int url(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  if (args[0] != "encode" && args[0] != "decode") throw UsageError{"expected encode or decode"};
  std::string text = text_argument(args[1]);
  if (has_nul(text)) return fail("url", kNulByte);
  std::error_code ec;
  std::string out;
  if (args[0] == "encode") {
    out = zudiri::encode_url(text, ec);
  } else {
    // bad_escape runs first so that the cases the library would pass over without a word are
    // refused with a position instead.
    if (std::string why = bad_escape(text); !why.empty()) return fail("url", why);
    out = zudiri::decode_url(text, ec);
  }
  // ec is set by whichever direction ran, so one check covers both.
  if (ec) return fail("url", ec.message());
  std::cout << out << "\n";
  return kOk;
}

// ---- hex -------------------------------------------------------------------

// Standard input goes through in pieces of this size, so memory stays the
// same whatever the input's size.
constexpr size_t kHexChunk = 64 * 1024;

// Hands TEXT, or standard input in pieces for "-", to `take`, which answers
// false to stop. False when reading failed (the reason in errno) or `take`
// stopped.
template <typename Take>
bool each_piece(const std::string &text, std::vector<char> &buffer, Take take) {
  // Literal text goes over in a single call, however long it is. Callers split it themselves.
  if (text != "-") return take(text.data(), text.size());
  for (;;) {
    // buffer's size decides the piece size. Callers pass kHexChunk bytes.
    size_t n = std::fread(buffer.data(), 1, buffer.size(), stdin);
    // A short last piece is handed on before the end-of-input test, so no bytes are lost. For 100
    // KiB of input, the first read is a full 64 KiB and the second is 36 KiB; that second read is
    // handed on and then ends the loop.
    if (n > 0 && !take(buffer.data(), n)) return false;
    // A short read means end of input or an error. Only an error makes the result false.
    if (n < buffer.size()) return std::ferror(stdin) == 0;
  }
}

// False once a write failed: main reports it, with its cause.
bool write_out(const char *data, size_t size) {
  // The stream's state after the write decides the result, so a failed write shows up here and not
  // later.
  return static_cast<bool>(std::cout.write(data, static_cast<std::streamsize>(size)));
}

// The library's digits for every byte and the value of every digit, asked
// once: a call into the shared library for each byte would cost more than
// the work itself.
constexpr signed char kBlank = -1;  // layout between pairs, as for xxd -r -p
// Every byte that is neither a digit nor a blank maps to this, which makes hex_decode refuse it.
constexpr signed char kNotHex = -2;

// digits gives the two characters for each byte value. value gives each character's digit value,
// kBlank or kNotHex.
struct HexTables {
  char digits[256][2];
  signed char value[256];
};

const HexTables &hex_tables() {
  // A static local is built once, on first use, and C++ makes that first build happen only once
  // even across threads.
  static const HexTables tables = [] {
    HexTables t{};
    char pair[3];
    for (unsigned byte = 0; byte < 256; ++byte) {
      // pair has room for three characters, but only the first two are kept for each byte.
      zoChar2Hex(static_cast<unsigned char>(byte), pair);
      t.digits[byte][0] = pair[0];
      t.digits[byte][1] = pair[1];
    }
    for (auto &v : t.value) v = kNotHex;
    for (char c : std::string_view("0123456789abcdefABCDEF")) {
      // Each digit is asked as the two-digit text "0" followed by it, so the library's answer is
      // that digit's own value, 0 to 15.
      const char text[3] = {'0', c, '\0'};
      t.value[static_cast<unsigned char>(c)] = static_cast<signed char>(zoHex2Char(text));
    }
    // Only space, tab, line feed and carriage return are skipped between digits.
    for (char c : std::string_view(" \t\n\r")) t.value[static_cast<unsigned char>(c)] = kBlank;
    return t;
  }();
  return tables;
}

int hex_encode(const std::string &text) {
  const HexTables &tables = hex_tables();
  // out is twice in's size because each byte becomes two digits.
  std::vector<char> in(kHexChunk), out(2 * kHexChunk);
  bool written = true;
  bool read = each_piece(text, in, [&](const char *data, size_t size) {
    // Literal text can be longer than out can hold, so it is split into kHexChunk-byte steps. A
    // piece from standard input fits in one step.
    for (size_t start = 0; start < size; start += kHexChunk) {
      size_t count = std::min(kHexChunk, size - start);
      char *to = out.data();
      for (size_t i = 0; i < count; ++i, to += 2) {
        const char *pair = tables.digits[static_cast<unsigned char>(data[start + i])];
        to[0] = pair[0];
        to[1] = pair[1];
      }
      // written tells a failed write apart from a failed read. Returning false also makes
      // each_piece give false.
      if (!(written = write_out(out.data(), 2 * count))) return false;
    }
    return true;
  });
  // Write failure is tested first because it also leaves read false, and its cause is reported
  // elsewhere.
  if (!written) return kFailed;
  if (!read) return fail_errno("hex: standard input", "cannot be read");
  return write_out("\n", 1) ? kOk : kFailed;
}

int hex_decode(const std::string &text) {
  const HexTables &tables = hex_tables();
  // A step of count digits makes at most count/2 bytes, plus one more when a digit is carried over
  // from the previous piece.
  std::vector<char> in(kHexChunk), out(kHexChunk / 2 + 1);
  int high = -1;  // the first digit of a pair, which may end a piece
  // offset counts the bytes of earlier pieces, so byte numbers in messages count from the start of
  // the whole input.
  unsigned long long offset = 0;
  std::string refused;
  bool written = true;
  bool read = each_piece(text, in, [&](const char *data, size_t size) {
    // Once a digit is refused, no further steps are decoded.
    for (size_t start = 0; start < size && refused.empty(); start += kHexChunk) {
      size_t count = std::min(kHexChunk, size - start);
      size_t made = 0;
      for (size_t i = 0; i < count; ++i) {
        char c = data[start + i];
        int value = tables.value[static_cast<unsigned char>(c)];
        if (value >= 0) {
          if (high < 0) {
            high = value;
          } else {
            // For "4a", high is 4 and value is 10, giving the byte 0x4A.
            out[made++] = static_cast<char>(high << 4 | value);
            high = -1;
          }
        } else if (value == kNotHex) {
          refused = std::string("not a hex digit: '") + c + "' at byte " +
                    std::to_string(offset + start + i + 1);
          break;
        }
      }
      // What came before a bad digit is written, as basenc -d does.
      if (!(written = write_out(out.data(), made))) return false;
    }
    // offset moves on by the whole piece only after every step of it is done.
    offset += size;
    return refused.empty();
  });
  // The order of these checks matters. A write failure or a refused digit also leaves read false,
  // so each must be told before the read error. An odd digit count is only meaningful once all
  // input has been read: for "abc", 0xAB is written and then the carried "c" fails here.
  if (!written) return kFailed;
  if (!refused.empty()) return fail("hex", refused);
  if (!read) return fail_errno("hex: standard input", "cannot be read");
  if (high >= 0) return fail("hex", "odd number of hex digits");
  return kOk;
}

int hex(std::vector<std::string> &args) {
  Options options(args, {{"decode", 'd', false}});
  bool decode = options.has("decode");
  // "encode" and "decode" name the direction; "zu hex [-d] TEXT" still works
  // for any other TEXT.
  if (!args.empty() && (args[0] == "encode" || args[0] == "decode")) {
    // -d always wins. "zu hex -d encode X" decodes X.
    decode = decode || args[0] == "decode";
    args.erase(args.begin());
    expect_operands(args, {decode ? "HEX" : "TEXT"});
  } else {
    expect_operands(args, {"TEXT"});
  }
  // By now exactly one operand is left in args[0].
  return decode ? hex_decode(args[0]) : hex_encode(args[0]);
}

int uuid(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 1);
  // With no LEN, the length is 24. Otherwise it must be 1 to 4096.
  int length = args.empty() ? 24 : to_int(args[0]);
  if (length < 1 || length > 4096) throw UsageError{"LEN must be 1 to 4096"};
  std::cout << zudiri::make_uuid(length) << "\n";
  return kOk;
}

int tempname(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 2);
  // An empty DIR counts as none, so the library picks the directory. EXT is passed only when it is
  // given.
  const char *directory = args.size() > 0 && !args[0].empty() ? args[0].c_str() : nullptr;
  const char *extension = args.size() > 1 ? args[1].c_str() : nullptr;
  std::error_code ec;
  std::string name = zudiri::temp_name(directory, extension, ec);
  // When DIR was given, the message names it.
  if (ec) return fail(args.empty() ? "tempname" : args[0], "cannot make a name there");
  std::cout << name << "\n";
  return kOk;
}

// The library formats into 28 bytes and gives "" when the text does not fit.
constexpr size_t kTimeLimit = 27;

// How long FORMAT's text is now; 0 when it is empty.
size_t time_length(const std::string &format) {
  // If localtime fails, a zeroed tm is used, so the length is still measured.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (std::tm *got = std::localtime(&now); got != nullptr) local = *got;
  // The buffer grows from 256 bytes by a factor of four up to 1 MiB: 256, 1 KiB, 4 KiB and so on.
  // strftime gives 0 when the text does not fit, which moves the loop on to the next size.
  for (size_t size = 256; size <= (1u << 20); size *= 4) {
    std::vector<char> buffer(size);
    if (size_t n = std::strftime(buffer.data(), size, format.c_str(), &local); n > 0) return n;
  }
  return 0;
}

int time(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 1);
  std::string format = args.empty() ? "%Y/%m/%d %H:%M:%S" : args[0];
  std::string text = zudiri::current_time(format.c_str());
  // An empty result from a non-empty format may mean the text did not fit. It is measured again
  // here to tell that apart. If the text really is empty, or is 27 characters or fewer, an empty
  // line is printed and the command succeeds.
  if (text.empty() && !format.empty()) {
    // For a 40-character result, the message says it is 13 longer than 27.
    if (size_t length = time_length(format); length > kTimeLimit)
      return fail("time", "the result is " + std::to_string(length) + " characters, " +
                              std::to_string(length - kTimeLimit) + " longer than " +
                              std::to_string(kTimeLimit) + ", the most the library gives");
  }
  std::cout << text << "\n";
  return kOk;
}

int ip(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 0, 0);
  // The buffer starts zeroed and one byte less than its size is passed, so the text always ends in
  // a NUL.
  char address[64] = {};
  // Any nonzero return is taken as failure.
  if (zoGetIPAddress(address, sizeof address - 1) != 0)
    return fail("ip", "the host's address cannot be found");
  std::cout << address << "\n";
  return kOk;
}

// ---- errstr ------------------------------------------------------------------

// The names errno numbers go by, for "zu errstr ENOENT".
struct ErrorName {
  const char *name;
  int code;
};
// Each entry pairs the macro's spelled name with its value. Names such as EWOULDBLOCK and EAGAIN
// may share a value, which is harmless because lookup goes by name.
#define ZU_ERROR(name) \
  { #name, name }
const ErrorName kErrorNames[] = {
    ZU_ERROR(EPERM),           ZU_ERROR(ENOENT),        ZU_ERROR(ESRCH),
    ZU_ERROR(EINTR),           ZU_ERROR(EIO),           ZU_ERROR(ENXIO),
    ZU_ERROR(E2BIG),           ZU_ERROR(ENOEXEC),       ZU_ERROR(EBADF),
    ZU_ERROR(ECHILD),          ZU_ERROR(EAGAIN),        ZU_ERROR(ENOMEM),
    ZU_ERROR(EACCES),          ZU_ERROR(EFAULT),        ZU_ERROR(EBUSY),
    ZU_ERROR(EEXIST),          ZU_ERROR(EXDEV),         ZU_ERROR(ENODEV),
    ZU_ERROR(ENOTDIR),         ZU_ERROR(EISDIR),        ZU_ERROR(EINVAL),
    ZU_ERROR(ENFILE),          ZU_ERROR(EMFILE),        ZU_ERROR(ENOTTY),
    ZU_ERROR(ETXTBSY),         ZU_ERROR(EFBIG),         ZU_ERROR(ENOSPC),
    ZU_ERROR(ESPIPE),          ZU_ERROR(EROFS),         ZU_ERROR(EMLINK),
    ZU_ERROR(EPIPE),           ZU_ERROR(EDOM),          ZU_ERROR(ERANGE),
    ZU_ERROR(EDEADLK),         ZU_ERROR(ENAMETOOLONG),  ZU_ERROR(ENOLCK),
    ZU_ERROR(ENOSYS),          ZU_ERROR(ENOTEMPTY),     ZU_ERROR(ELOOP),
    ZU_ERROR(EWOULDBLOCK),     ZU_ERROR(ENOMSG),        ZU_ERROR(EIDRM),
    ZU_ERROR(ENOSTR),          ZU_ERROR(ENODATA),       ZU_ERROR(ETIME),
    ZU_ERROR(ENOSR),           ZU_ERROR(ENOLINK),       ZU_ERROR(EPROTO),
    ZU_ERROR(EBADMSG),         ZU_ERROR(EOVERFLOW),     ZU_ERROR(EILSEQ),
    ZU_ERROR(ENOTSOCK),        ZU_ERROR(EDESTADDRREQ),  ZU_ERROR(EMSGSIZE),
    ZU_ERROR(EPROTOTYPE),      ZU_ERROR(ENOPROTOOPT),   ZU_ERROR(EPROTONOSUPPORT),
    ZU_ERROR(EOPNOTSUPP),      ZU_ERROR(ENOTSUP),       ZU_ERROR(EAFNOSUPPORT),
    ZU_ERROR(EADDRINUSE),      ZU_ERROR(EADDRNOTAVAIL), ZU_ERROR(ENETDOWN),
    ZU_ERROR(ENETUNREACH),     ZU_ERROR(ENETRESET),     ZU_ERROR(ECONNABORTED),
    ZU_ERROR(ECONNRESET),      ZU_ERROR(ENOBUFS),       ZU_ERROR(EISCONN),
    ZU_ERROR(ENOTCONN),        ZU_ERROR(ETIMEDOUT),     ZU_ERROR(ECONNREFUSED),
    ZU_ERROR(EHOSTUNREACH),    ZU_ERROR(EALREADY),      ZU_ERROR(EINPROGRESS),
    ZU_ERROR(ECANCELED),       ZU_ERROR(EOWNERDEAD),    ZU_ERROR(ENOTRECOVERABLE),
#ifdef ENOTBLK
    ZU_ERROR(ENOTBLK),
#endif
#ifdef ESOCKTNOSUPPORT
    ZU_ERROR(ESOCKTNOSUPPORT),
#endif
#ifdef EPFNOSUPPORT
    ZU_ERROR(EPFNOSUPPORT),
#endif
#ifdef ESHUTDOWN
    ZU_ERROR(ESHUTDOWN),
#endif
#ifdef ETOOMANYREFS
    ZU_ERROR(ETOOMANYREFS),
#endif
#ifdef EHOSTDOWN
    ZU_ERROR(EHOSTDOWN),
#endif
#ifdef EUSERS
    ZU_ERROR(EUSERS),
#endif
#ifdef EDQUOT
    ZU_ERROR(EDQUOT),
#endif
#ifdef ESTALE
    ZU_ERROR(ESTALE),
#endif
#ifdef EREMOTE
    ZU_ERROR(EREMOTE),
#endif
#ifdef EMULTIHOP
    ZU_ERROR(EMULTIHOP),
#endif
#ifdef EDEADLOCK
    ZU_ERROR(EDEADLOCK),
#endif
};
#undef ZU_ERROR

// CODE as a number or a name ("ENOENT", in any case).
int error_code(const std::string &text) {
  // A leading digit or '-' means a number, so "-5" goes to to_int. Every name in the table starts
  // with a letter.
  if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
    return to_int(text);
  std::string upper;
  // Upper-casing lets "enoent" match "ENOENT".
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto &entry : kErrorNames)
    if (upper == entry.name) return entry.code;
  throw UsageError{"not an error number or name: '" + text + "'"};
}

// "CP949", "cp-949" and "UHC" alike.
bool is_cp949(std::string name) {
  // Dashes and underscores are dropped and letters upper-cased, so "cp_949" becomes "CP949".
  std::string plain;
  for (char c : name)
    if (c != '-' && c != '_')
      plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return plain == "CP949" || plain == "UHC";
}

int errstr(std::vector<std::string> &args) {
  Options options(args, {{"sockets", 0, false}, {"utf8", 0, false}, {"raw", 0, false}});
  bool sockets = options.has("sockets");
  // --sockets can go with either of these flags.
  if (options.has("utf8") && options.has("raw")) throw UsageError{"give --utf8 or --raw, not both"};
  expect_operands(args, {"CODE"});
  int code = error_code(args[0]);
  // The library's own texts are Korean in code page 949; for other codes it
  // hands on the C library's text, which is in the locale's character set
  // already. A fallback of its own tells the two apart.
  static const char kNotOwn[] = "";
  // The code is passed through errno. It is set again before the second call because the first may
  // have changed it.
  errno = code;
  const char *own = zoGetErrString(kNotOwn, sockets ? 1 : 0);
  errno = code;
  // When the text was not the library's own, asking again with a null fallback gives the C
  // library's text.
  std::string text = own != kNotOwn ? own : zoGetErrString(nullptr, sockets ? 1 : 0);
  // Text that is not the library's own is already in the locale's character set, and --raw asks
  // for the bytes unchanged, so neither needs conversion.
  if (own == kNotOwn || options.has("raw")) {
    std::cout << text << "\n";
    return kOk;
  }
  // The locale is taken from the environment first, so locale_charset reports the user's character
  // set and not the C locale's.
  std::setlocale(LC_ALL, "");
  std::string charset = options.has("utf8") ? "UTF-8" : zudiri::sys::tool::locale_charset();
  // A code page 949 locale can show the bytes as they are.
  if (is_cp949(charset)) {
    std::cout << text << "\n";
    return kOk;
  }
  std::string shown;
  // Any nonzero result from the conversion counts as failure, with the flags that would still show
  // the text named in the message.
  if (zudiri::sys::tool::convert_text(text, "CP949", charset.c_str(), &shown) != 0)
    return fail("errstr", "the library's text cannot be shown in the locale's character set " +
                              charset + "; --utf8 or --raw (code page 949) give it");
  std::cout << shown << "\n";
  return kOk;
}

}  // namespace

// Each entry holds a name, a one-line summary, the full help text and the handler. The static
// table is built once and returned by reference.
const std::vector<Command> &text_commands() {
  static const std::vector<Command> commands = {
      {"key", "turn a short secret into hex key text and back",
       "usage: zu key encode TEXT|-\n       zu key decode HEX|-\n"
       "Hides short secrets from casual reading; anyone with the library can decode.\n",
       key},
      {"url", "escape text for a URL and back",
       "usage: zu url encode TEXT|-\n       zu url decode TEXT|-\n"
       "decode refuses an escape that is not '%' and two hex digits, and %00.\n",
       url},
      {"hex", "bytes to upper-case hex digits and back, byte for byte",
       "usage: zu hex encode TEXT|-\n       zu hex decode HEX|-\n       zu hex [-d] TEXT|-\n"
       "encode prints two digits per byte of TEXT (every byte of standard input\n"
       "for -), then a line end. decode writes exactly the bytes the digits name,\n"
       "nothing more; blanks and line ends between pairs are skipped. Standard\n"
       "input streams through: on a bad digit, the bytes before it are written.\n",
       hex},
      {"uuid", "a unique identifier of LEN characters (24)", "usage: zu uuid [LEN]\n", uuid},
      {"tempname", "a fresh temporary file name (nothing is created)",
       "usage: zu tempname [DIR] [EXT]\nDIR defaults to $TMPDIR or /tmp, EXT to tmp.\n", tempname},
      {"time", "the local time, strftime FORMAT (%Y/%m/%d %H:%M:%S)",
       "usage: zu time [FORMAT]\nA result longer than 27 characters, the library's limit, fails.\n",
       time},
      {"ip", "the host's first IPv4 address", "usage: zu ip\n", ip},
      {"errstr", "the library's text for an errno CODE",
       "usage: zu errstr [--sockets] [--utf8 | --raw] CODE\n"
       "CODE is a number or a name such as ENOENT. The library's own texts are\n"
       "Korean in code page 949: they are shown in the locale's character set\n"
       "(exit 1 when it has no Hangul); --utf8 gives UTF-8, --raw the bytes as\n"
       "they are. --sockets translates CODE to its WinSock number and uses that table.\n",
       errstr},
  };
  return commands;
}

}  // namespace zu
