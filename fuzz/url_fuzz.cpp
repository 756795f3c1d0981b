// Encoding then decoding gives back any bytes without a NUL; decoding any
// text, however malformed, stays inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zudiri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));

  std::vector<char> escaped(3 * text.size() + 1);
  const char *encoded = zoEncodeUrl(text.c_str(), escaped.data());
  if (text.empty()) {
    if (encoded[0] != '\0') std::abort();
    return 0;
  }
  for (const char *p = escaped.data(); *p != '\0'; ++p)
    if (std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%+", *p) ==
        nullptr)
      std::abort();
  if (std::string(zoDecodeUrl(escaped.data())) != text) std::abort();

  // The raw input as an escaped text: exact-size heap copy so a read past
  // its end is caught.
  std::vector<char> raw(text.begin(), text.end());
  raw.push_back('\0');
  zoDecodeUrl(raw.data());
  if (std::strlen(raw.data()) > text.size()) std::abort();
  return 0;
}
