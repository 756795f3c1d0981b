// printf-style formatting into a fresh heap string, sized before it is
// formatted: one walk over the format bounds the output from above, the
// string is allocated once, and the text is formatted once.
//
// The walk is an upper bound, never a guess: every conversion it knows
// counts at least what the C library can print for it (signs, prefixes,
// large precisions, "(null)"). Should a format still print more (a
// conversion the walk does not know), the result is grown and formatted
// again rather than ever being cut.
#include "string/format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

// Reads decimal digits at *p, leaving *p after the last one. Saturates far
// below any size the formatter could print, so the sums below cannot wrap.
size_t read_number(const char *&p) {
  size_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = std::min<size_t>(value * 10 + static_cast<size_t>(*p - '0'), size_t{1} << 30);
    ++p;
  }
  return value;
}

enum class Size { none, hh, h, l, ll, L, j, z, t };

void skip_integer(Size size, va_list &args) {
  switch (size) {
    case Size::l: (void)va_arg(args, long); break;
    case Size::ll:
    case Size::L: (void)va_arg(args, long long); break;
    case Size::j: (void)va_arg(args, intmax_t); break;
    case Size::z: (void)va_arg(args, size_t); break;
    case Size::t: (void)va_arg(args, ptrdiff_t); break;
    default: (void)va_arg(args, int); break;
  }
}

void skip_floating(Size size, va_list &args) {
  if (size == Size::L) {
    (void)va_arg(args, long double);
  } else {
    (void)va_arg(args, double);
  }
}

// The base counts: a fixed allowance, or width + precision when larger.
size_t base_count(size_t allowance, size_t width, size_t precision) {
  return width + precision >= allowance ? width + precision : allowance;
}

// Fixed notation can be hundreds (long double: thousands) of digits long:
// its length is measured by formatting the value once without output.
// The flags a conversion carries, one bit each in the order of kFlagNames.
constexpr char kFlagNames[] = "#-+0 'I";
constexpr unsigned kGrouping = 1u << 5;
constexpr unsigned kLocaleDigits = 1u << 6;

unsigned flag_bit(char c) {
  switch (c) {
    case '#': return 1u << 0;
    case '-': return 1u << 1;
    case '+': return 1u << 2;
    case '0': return 1u << 3;
    case ' ': return 1u << 4;
    case '\'': return kGrouping;
    case 'I': return kLocaleDigits;
    default: return 0;
  }
}

size_t measure_fixed(unsigned flags, bool has_width, size_t width, bool has_precision,
                     size_t precision, Size size, char conversion, va_list &args) {
  char piece[64];
  int at = 0;
  piece[at++] = '%';
  for (unsigned i = 0; kFlagNames[i] != '\0'; ++i)
    if ((flags & (1u << i)) != 0) piece[at++] = kFlagNames[i];
  if (has_width) at += std::snprintf(piece + at, sizeof piece - at, "%zu", width);
  if (has_precision) at += std::snprintf(piece + at, sizeof piece - at, ".%zu", precision);
  std::snprintf(piece + at, sizeof piece - at, "%s%c", size == Size::L ? "L" : "", conversion);
  int measured = size == Size::L ? std::snprintf(nullptr, 0, piece, va_arg(args, long double))
                                 : std::snprintf(nullptr, 0, piece, va_arg(args, double));
  if (measured >= 0) return static_cast<size_t>(measured);
  return std::max(width, precision + 5000);  // the C library refused: be generous
}

// The "'" flag may put a separator between every group of digits, and "I"
// may write each digit as a multibyte character of the locale.
size_t grouping(unsigned flags) {
  size_t factor = (flags & kGrouping) != 0 ? 2 : 1;
  return (flags & kLocaleDigits) != 0 ? factor * MB_LEN_MAX : factor;
}

size_t estimate(const char *format, va_list &args) {
  size_t total = 1;
  const char *p = format;
  for (;;) {
    // Plain text counts one per character.
    const char *percent = std::strchr(p, '%');
    if (percent == nullptr) return total + std::strlen(p);
    total += static_cast<size_t>(percent - p);
    p = percent + 1;
    unsigned flags = 0;  // kept for the trial formatting of fixed notation
    size_t width = 0;
    bool has_width = false;
    auto take_width = [&]() {
      int value = va_arg(args, int);
      width = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
      has_width = true;
    };
    for (;; ++p) {
      if (*p == '*') {
        take_width();
        continue;
      }
      unsigned bit = flag_bit(*p);
      if (bit == 0) break;
      if (*p == '#') total += 2;
      flags |= bit;
    }
    if (*p == '*') {
      take_width();
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = read_number(p);
      has_width = true;
    }
    bool has_precision = false;
    size_t precision = 0;
    if (*p == '.') {
      ++p;
      has_precision = true;
      if (*p == '*') {
        int value = va_arg(args, int);
        precision = value < 0 ? 0 : static_cast<size_t>(value);
        has_precision = value >= 0;  // a negative precision is taken as none
        ++p;
      } else {
        precision = read_number(p);
      }
    }
    Size size = Size::none;
    switch (*p) {
      case 'h':
        size = p[1] == 'h' ? Size::hh : Size::h;
        p += p[1] == 'h' ? 2 : 1;
        break;
      case 'l':
        size = p[1] == 'l' ? Size::ll : Size::l;
        p += p[1] == 'l' ? 2 : 1;
        break;
      case 'L':
      case 'q':
        size = Size::L;
        ++p;
        break;
      case 'j':
        size = Size::j;
        ++p;
        break;
      case 'z':
        size = Size::z;
        ++p;
        break;
      case 't':
        size = Size::t;
        ++p;
        break;
      default: break;
    }
    if (*p == '\0') break;  // a "%" that ends the format prints nothing
    char conversion = *p++;
    // The C library's other spellings of the wide conversions.
    if (conversion == 'C' || conversion == 'S') {
      size = Size::l;
      conversion = conversion == 'C' ? 'c' : 's';
    }
    switch (conversion) {
      case '%': total += 1; break;
      case 'c':
        if (size == Size::l) {
          // A wint_t narrower than int arrives promoted.
          using WideArgument = std::conditional_t<(sizeof(wint_t) < sizeof(int)), int, wint_t>;
          (void)va_arg(args, WideArgument);
          total += std::max<size_t>(MB_LEN_MAX, width);
        } else {
          (void)va_arg(args, int);
          total += std::max<size_t>(1, width);
        }
        break;
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        skip_integer(size, args);
        // At most 22 digits (64-bit octal) or the precision, a sign, "0x".
        total +=
            std::max({base_count(32, width, precision), width, (precision + 25) * grouping(flags)});
        break;
      case 'b':
      case 'B':
        skip_integer(size, args);
        // Binary: up to 64 digits, a sign, "0b".
        total += std::max({base_count(72, width, precision), width, precision + 67});
        break;
      case 'p':
        (void)va_arg(args, void *);
        total += std::max({base_count(32, width, precision), width, precision + 25});
        break;
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        skip_floating(size, args);
        // Sign, leading digit, point, precision digits, "e+4932"; "%g" may
        // instead print "0.0000" before its digits.
        total += std::max(
            {base_count(128, width, precision), width, (precision + 16) * grouping(flags)});
        break;
      case 'f':
      case 'F':
        total += measure_fixed(flags, has_width, width, has_precision, precision, size, conversion,
                               args);
        break;
      case 's':
        if (size == Size::l) {
          const wchar_t *text = va_arg(args, const wchar_t *);
          size_t length = 6;  // "(null)"
          if (text != nullptr) {
            length = has_precision ? std::min(precision, wcsnlen(text, precision) * MB_LEN_MAX)
                                   : wcslen(text) * MB_LEN_MAX;
          }
          total += std::max(length + 1, width);
        } else {
          const char *text = va_arg(args, const char *);
          // The precision bounds how far the C library reads, so it bounds
          // ours too: the text need not be terminated within it.
          size_t length = text == nullptr ? 6  // "(null)"
                          : has_precision ? strnlen(text, precision)
                                          : std::strlen(text);
          total += std::max(length + 1, width);
        }
        break;
      case 'n': (void)va_arg(args, void *); break;
      default: break;
    }
  }
  return total;
}

// Formats into a fresh string of `bound` characters (plus the terminator).
zoString print(size_t bound, const char *format, va_list args) {
  // The formatter writes every byte up to the terminator, so a successful
  // run needs no cleared block.
  auto result = static_cast<zoString>(std::malloc(bound + 1));
  if (result == nullptr) return nullptr;
  va_list copy;
  va_copy(copy, args);
  int written = std::vsnprintf(result, bound + 1, format, copy);
  va_end(copy);
  if (written >= 0 && static_cast<size_t>(written) <= bound) return result;
  std::free(result);
  if (written < 0) {
    // A conversion failed: keep the text made before it, in a cleared block
    // so it ends where the formatter stopped.
    result = zoNewString(static_cast<uint32_t>(bound));
  } else {
    // The walk fell short (a conversion it does not know): never cut.
    bound = static_cast<size_t>(written);
    result = zoNewString(static_cast<uint32_t>(bound));
  }
  if (result == nullptr) return nullptr;
  va_copy(copy, args);
  std::vsnprintf(result, bound + 1, format, copy);
  va_end(copy);
  return result;
}

}  // namespace

namespace zudiri {

size_t format_estimate(const char *format, va_list args) {
  // Where the runtime counts for itself, its count is exact and speaks its
  // own format language, which the walk below does not know in full.
  size_t counted = 0;
  if (sys::runtime_format_count(format, args, &counted)) return counted + 1;
  va_list walk;
  va_copy(walk, args);
  size_t bound = estimate(format, walk);
  va_end(walk);
  return bound;
}

}  // namespace zudiri

extern "C" {

const char *zoFormatStringEx(zoString *variable, const char *format, va_list args) {
  if (variable == nullptr) return zudiri::kEmptyString;
  if (format == nullptr) format = "";
  // The old string is released only after formatting, so a format or a
  // value that still points into it reads live memory.
  size_t bound = zudiri::format_estimate(format, args);
  zoString result = bound <= UINT32_MAX - 1 ? print(bound, format, args) : nullptr;
  zoFreeString(variable);
  if (result == nullptr) return zudiri::kEmptyString;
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
