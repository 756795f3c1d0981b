// Decoding any text as a key stays within its output limit and leaves the
// output alone on failure; the hex digit pair rules hold for any bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zudiri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the limit, the rest is the hex text.
  auto limit = static_cast<int32_t>(data[0]);
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));

  // Exact sizes, so a write past the limit or a read past the text is caught.
  std::vector<char> hex(text.begin(), text.end());
  hex.push_back('\0');
  std::vector<char> out(static_cast<size_t>(limit) + 1, '\x7f');
  int32_t result = zoDecKey(hex.data(), out.data(), limit);
  if (result != 0 && result != -1) std::abort();
  if (result == -1)
    for (char c : out)
      if (c != '\x7f') std::abort();
  if (result == 0 && text.size() >= 16 && std::memchr(out.data(), '\0', out.size()) == nullptr)
    std::abort();

  // Two characters give one byte by the rule; a byte gives two digits back.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    auto digit = [](char c) {
      return c < 'A' ? c - '0' : (static_cast<unsigned char>(c) & ~0x20) - 55;
    };
    auto expected = static_cast<unsigned char>((digit(text[i]) * 16 + digit(text[i + 1])) & 0xff);
    if (zoHex2Char(text.c_str() + i) != expected) std::abort();
    char pair[3];
    zoChar2Hex(expected, pair);
    if (zoHex2Char(pair) != expected || std::strlen(pair) != 2) std::abort();
  }
  return 0;
}
