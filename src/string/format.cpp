// printf-style formatting into a fresh heap string, sized before it is
// formatted: one walk over the format bounds the output from above, the
// string is allocated once, and the text is formatted once.
//
// The walk is an upper bound, never a guess: every conversion counts at
// least what the C library can print for it (signs, prefixes, precisions,
// "(null)"). Should a caller's format still print more (a conversion the
// walk does not know), the result is grown and formatted again rather than
// ever being cut.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/shared.h"
#include "zudiri.h"

namespace {

// Reads decimal digits at *p, leaving *p after the last one.
size_t read_number(const char *&p) {
  size_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = std::min<size_t>(value * 10 + static_cast<size_t>(*p - '0'), 1u << 30);
    ++p;
  }
  return value;
}

enum class Size { none, hh, h, l, ll, L, j, z, t };

// Steps over an integer argument of the given size.
void skip_integer(Size size, va_list &args) {
  switch (size) {
    case Size::l: (void)va_arg(args, long); break;
    case Size::ll: (void)va_arg(args, long long); break;
    case Size::j: (void)va_arg(args, intmax_t); break;
    case Size::z: (void)va_arg(args, size_t); break;
    case Size::t: (void)va_arg(args, ptrdiff_t); break;
    default: (void)va_arg(args, int); break;
  }
}

// Upper bound of the characters `format` produces with `args` (consumed).
size_t estimate(const char *format, va_list &args) {
  size_t total = 1;
  const char *p = format;
  while (*p != '\0') {
    if (*p != '%') {
      ++total;
      ++p;
      continue;
    }
    const char *spec = p++;
    size_t extra = 0;  // signs and prefixes the flags may add
    size_t width = 0;
    bool star_width = false;
    for (;; ++p) {
      if (*p == '#') {
        extra += 2;
      } else if (*p == '+' || *p == ' ') {
        extra += 1;
      } else if (*p == '*') {
        star_width = true;
      } else if (*p != '-' && *p != '0') {
        break;
      }
    }
    auto take_width = [&]() {
      int w = va_arg(args, int);
      width = w < 0 ? 0u - static_cast<unsigned>(w) : static_cast<unsigned>(w);
    };
    if (star_width) take_width();
    if (*p == '*') {
      take_width();
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = read_number(p);
    }
    bool has_precision = false;
    size_t precision = 0;
    if (*p == '.') {
      ++p;
      has_precision = true;
      if (*p == '*') {
        int v = va_arg(args, int);
        precision = v < 0 ? 0 : static_cast<size_t>(v);
        if (v < 0) has_precision = false;  // a negative precision is none
        ++p;
      } else {
        precision = read_number(p);
      }
    }
    Size size = Size::none;
    switch (*p) {
      case 'h': size = (p[1] == 'h') ? Size::hh : Size::h; p += (p[1] == 'h') ? 2 : 1; break;
      case 'l': size = (p[1] == 'l') ? Size::ll : Size::l; p += (p[1] == 'l') ? 2 : 1; break;
      case 'L': case 'q': size = Size::L; ++p; break;
      case 'j': size = Size::j; ++p; break;
      case 'z': size = Size::z; ++p; break;
      case 't': size = Size::t; ++p; break;
      default: break;
    }
    if (*p == '\0') break;  // a lone "%" at the end prints nothing
    char conversion = *p++;
    switch (conversion) {
      case '%':
        total += 1;
        break;
      case 'c':
        (void)va_arg(args, int);
        total += std::max<size_t>(1, width);
        break;
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        skip_integer(size, args);
        // 22 octal digits of a 64-bit value, a sign, and the "#" prefix.
        total += std::max<size_t>({32, width, precision + 24 + extra});
        break;
      case 'p':
        (void)va_arg(args, void *);
        total += std::max<size_t>({32, width, precision + 24});
        break;
      case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (size == Size::L) {
          (void)va_arg(args, long double);
        } else {
          (void)va_arg(args, double);
        }
        // Sign, digit, point, precision digits, exponent of up to 5 digits.
        total += std::max<size_t>({128, width, precision + 16 + extra});
        break;
      case 'f': case 'F': {
        // Fixed notation can be hundreds of digits long: measure it exactly
        // with the conversion as written, which needs no scratch buffer.
        char piece[64];
        size_t length = static_cast<size_t>(p - spec);
        int measured = -1;
        if (length < sizeof piece) {
          std::memcpy(piece, spec, length);
          piece[length] = '\0';
          // Widths and precisions from "*" are written out as digits.
          char flat[96];
          size_t out = 0;
          for (size_t i = 0; i < length && out < sizeof flat - 24; ++i) {
            if (piece[i] != '*') {
              flat[out++] = piece[i];
              continue;
            }
            bool is_precision = i > 0 && piece[i - 1] == '.';
            out += static_cast<size_t>(std::snprintf(flat + out, sizeof flat - out, "%zu",
                                                     is_precision ? precision : width));
          }
          flat[out] = '\0';
          if (size == Size::L) {
            measured = std::snprintf(nullptr, 0, flat, va_arg(args, long double));
          } else {
            measured = std::snprintf(nullptr, 0, flat, va_arg(args, double));
          }
        } else if (size == Size::L) {
          (void)va_arg(args, long double);
        } else {
          (void)va_arg(args, double);
        }
        total += measured >= 0 ? static_cast<size_t>(measured)
                               : std::max(width, precision + 5000);
        break;
      }
      case 's': {
        const char *text = va_arg(args, const char *);
        // A precision bounds how far the C library reads, so it bounds ours.
        size_t length = text == nullptr ? 6  // "(null)"
                        : has_precision     ? strnlen(text, precision)
                                            : std::strlen(text);
        total += std::max(length + 1, width);
        break;
      }
      case 'n':
        (void)va_arg(args, void *);
        break;
      default:
        break;
    }
  }
  return total;
}

}  // namespace

extern "C" {

const char *zoFormatStringEx(zoString *variable, const char *format, va_list args) {
  if (variable == nullptr) return zudiri::kEmptyString;
  zoFreeString(variable);
  if (format == nullptr) format = "";
  va_list walk;
  va_copy(walk, args);
  size_t bound = estimate(format, walk);
  va_end(walk);
  if (bound > UINT32_MAX - 1) return zudiri::kEmptyString;
  zoString result = zoNewString(static_cast<uint32_t>(bound));
  if (result == nullptr) return zudiri::kEmptyString;
  va_list print;
  va_copy(print, args);
  int written = std::vsnprintf(result, bound + 1, format, print);
  va_end(print);
  if (written > 0 && static_cast<size_t>(written) > bound) {
    // The walk fell short (a conversion it does not know): never cut.
    zoString larger = zoNewString(static_cast<uint32_t>(written));
    if (larger == nullptr) {
      zoFreeString(&result);
      return zudiri::kEmptyString;
    }
    zoFreeString(&result);
    result = larger;
    va_copy(print, args);
    std::vsnprintf(result, static_cast<size_t>(written) + 1, format, print);
    va_end(print);
  }
  *variable = result;
  return result;
}

const char *zoFormatString(zoString *variable, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const char *result = zoFormatStringEx(variable, format, args);
  va_end(args);
  return result;
}

}  // extern "C"
