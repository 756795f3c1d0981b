// Hex digits and URL escapes. Everything works in the caller's buffers or in
// place; nothing is allocated.
#include <cerrno>

#include "frame/shared.h"
#include "zudiri.h"

namespace {

constexpr char digit(unsigned value) {
  return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

// The lenient reading callers rely on: no check, non-digits give whatever the
// arithmetic yields. Characters compare as signed bytes, as they always have.
constexpr int nibble(char c) {
  auto s = static_cast<signed char>(c);
  return s < 'A' ? s - '0' : (s & ~0x20) - 55;
}

constexpr bool kept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char *escape(unsigned char byte, char *out) {
  *out++ = '%';
  *out++ = digit(byte >> 4);
  *out++ = digit(byte & 0x0F);
  return out;
}

}  // namespace

extern "C" {

char *zoChar2Hex(unsigned char byte, char *out) {
  if (out == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  out[0] = digit(byte >> 4);
  out[1] = digit(byte & 0x0F);
  out[2] = '\0';
  return out;
}

unsigned char zoHex2Char(const char *text) {
  if (text == nullptr) {
    errno = EINVAL;
    return 0;
  }
  // A text that ends at once has no second character to read: its
  // terminator stands in for it.
  const char second = text[0] != '\0' ? text[1] : '\0';
  return static_cast<unsigned char>((nibble(text[0]) * 16 + nibble(second)) & 0xFF);
}

const char *zoEncodeUrl(const char *source, char *destination) {
  if (zoIsEmptyString(source) == 0) return zudiri::kEmptyString;
  if (destination == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  auto in = reinterpret_cast<const unsigned char *>(source);
  char *out = destination;
  while (*in != 0) {
    unsigned char c = *in++;
    if (c == ' ') {
      *out++ = '+';
    } else if (kept(c)) {
      *out++ = static_cast<char>(c);
    } else {
      out = escape(c, out);
      // A lead byte carries its trail byte along, escaped whatever it is; a
      // lead byte at the very end has none and is escaped alone.
      if (c >= 0x80 && *in != 0) out = escape(*in++, out);
    }
  }
  *out = '\0';
  return destination;
}

const char *zoDecodeUrl(char *text) {
  if (zoIsEmptyString(text) == 0) return zudiri::kEmptyString;
  const char *in = text;
  char *out = text;
  while (*in != '\0') {
    if (*in == '%') {
      if (in[1] == '\0' || in[2] == '\0') {
        // An escape cut short by the end of the text stays as it stands.
        while (*in != '\0') *out++ = *in++;
        break;
      }
      *out++ = static_cast<char>(zoHex2Char(in + 1));
      in += 3;
    } else if (*in == '+') {
      *out++ = ' ';
      ++in;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return text;
}

}  // extern "C"
