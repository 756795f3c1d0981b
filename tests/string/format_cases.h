// Generated printf formats with values of matching types, and the check
// that zoFormatStringEx prints exactly what vasprintf prints. Shared by the property test and the
// fuzz target; `pick(bound)` supplies the choices, each in [0, bound).
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "zudiri.h"

namespace zudiri_test {

// The C types a value travels as, after the default promotions.
enum class Kind { integer, long_integer, floating, long_floating, pointer };

struct Value {
  Kind kind;
  long long integer = 0;
  double floating = 0;
  long double long_floating = 0;
  const void *pointer = nullptr;
};

struct FormatCase {
  std::string format;
  std::vector<Value> values;
  std::deque<std::string> strings;  // what %s values point to
  std::deque<std::wstring> wide;    // what %ls values point to
};

// Calls with more values than this are not generated (each count and type
// sequence is a separate instantiation of the call below).
inline constexpr size_t kMaxValues = 4;

template <typename Pick>
class FormatGenerator {
 public:
  explicit FormatGenerator(Pick &pick) : pick_(pick) {}

  FormatCase make(size_t pieces) {
    FormatCase c;
    for (size_t i = 0; i < pieces; ++i) {
      if (pick_(3) == 0) {
        text(c);
      } else {
        conversion(c);
      }
    }
    return c;
  }

 private:
  bool chance(uint64_t in) { return pick_(in) == 0; }

  void text(FormatCase &c) {
    size_t length = chance(20) ? 500 : pick_(12);
    for (size_t i = 0; i < length; ++i) {
      char ch = static_cast<char>(' ' + pick_(95));
      c.format += ch == '%' ? '=' : ch;  // plain text only; conversions come below
    }
  }

  size_t number(size_t small, size_t large) {
    return chance(8) ? pick_(large + 1) : pick_(small + 1);
  }

  void star(FormatCase &c, int low, int high) {
    Value v{Kind::integer};
    v.integer = low + static_cast<long long>(pick_(static_cast<uint64_t>(high - low + 1)));
    c.values.push_back(v);
  }

  // Appends a conversion whose values still fit kMaxValues.
  void conversion(FormatCase &c) {
#ifdef _WIN32
    // The Windows runtime knows no %F: it would read the next value in its place.
    static const char kConversions[] = "cdiouxXpeEfgGaAs%";
#else
    static const char kConversions[] = "cdiouxXpeEfFgGaAs%";
#endif
    char conv = kConversions[pick_(sizeof kConversions - 1)];
    bool integer = std::strchr("diouxX", conv) != nullptr;
    bool floating = std::strchr("eEfFgGaA", conv) != nullptr;
    bool is_signed = conv == 'd' || conv == 'i' || floating;
    size_t room = kMaxValues - c.values.size();
    if (conv == '%') {
      c.format += "%%";
      return;
    }
    if (room == 0) return;
    std::string piece = "%";
    // Flags, each at most once, only where they have a meaning.
    std::string allowed = "-";
    if (integer || floating) allowed += "0";
    if (is_signed) allowed += "+ ";
    if (conv == 'o' || conv == 'x' || conv == 'X' || floating) allowed += "#";
    for (char flag : allowed)
      if (chance(3)) piece += flag;
    if (chance(4) && piece.size() > 2) std::swap(piece[1], piece[piece.size() - 1]);
    // Width: digits or "*" (a negative value means left alignment).
    switch (pick_(3)) {
      case 1: piece += std::to_string(number(40, 3000)); break;
      case 2:
        if (room > 1) {
          piece += '*';
          star(c, -60, 60);
          --room;
        }
        break;
      default: break;
    }
    // Precision: ".", digits or "*" (a negative value counts as none).
    if (conv != 'c' && conv != 'p' && chance(2) == false) {
      switch (pick_(3)) {
        case 0: piece += '.'; break;
        case 1: piece += "." + std::to_string(number(40, floating ? 4000 : 600)); break;
        default:
          if (room > 1) {
            piece += ".*";
            star(c, -10, 400);
            --room;
          }
          break;
      }
    }
    Value v{Kind::integer};
    if (integer) {
      static const char *kSizes[] = {"", "h", "hh", "l", "ll"};
      const char *size = kSizes[pick_(5)];
      piece += size;
      // "l" is a long: as wide as a long long on Linux, as an int on Windows.
      bool wide = std::strcmp(size, "ll") == 0 ||
                  (std::strcmp(size, "l") == 0 && sizeof(long) == sizeof(long long));
      v.kind = wide ? Kind::long_integer : Kind::integer;
      v.integer = integer_value(v.kind == Kind::long_integer);
    } else if (floating) {
#ifdef _WIN32
      // The Windows runtime reads a long double as a double.
      bool long_floating = false;
#else
      bool long_floating = chance(3);
#endif
      if (long_floating) {
        piece += 'L';
        v.kind = Kind::long_floating;
        v.long_floating = long_floating_value();
      } else {
        if (chance(4)) piece += 'l';  // allowed and ignored
        v.kind = Kind::floating;
        v.floating = floating_value();
      }
    } else if (conv == 'c') {
      if (chance(4)) {
        piece += 'l';  // a wide character; plain ASCII converts in any locale
        v.integer = 1 + static_cast<long long>(pick_(126));
      } else {
        v.integer = 1 + static_cast<long long>(pick_(255));
      }
    } else if (conv == 'p') {
      v.kind = Kind::pointer;
      v.pointer = chance(4)
                      ? nullptr
                      : reinterpret_cast<const void *>(static_cast<uintptr_t>(integer_value(true)));
    } else {  // 's'
      v.kind = Kind::pointer;
      bool wide = chance(5);
      if (wide) piece += 'l';
      if (!chance(6)) {
        size_t length = chance(10) ? pick_(2000) : pick_(30);
        std::string s;
        for (size_t i = 0; i < length; ++i) s += static_cast<char>(1 + pick_(127));
        if (wide) {
          c.wide.emplace_back(s.begin(), s.end());
          v.pointer = c.wide.back().c_str();
        } else {
          c.strings.push_back(s);
          v.pointer = c.strings.back().c_str();
        }
      }  // else a NULL string, printed "(null)"
    }
    piece += conv;
    c.format += piece;
    c.values.push_back(v);
  }

  long long integer_value(bool wide) {
    static const long long kEdges[] = {0,         1,         -1,   INT_MAX, INT_MIN,
                                       LLONG_MAX, LLONG_MIN, 0x7F, 0xFF};
    long long value = chance(3) ? kEdges[pick_(sizeof kEdges / sizeof kEdges[0])]
                                : static_cast<long long>(pick_(UINT64_MAX));
    return wide ? value : static_cast<int>(value);
  }

  double floating_value() {
    static const double kEdges[] = {0.0,      -0.0,     1e308, -1e308, DBL_MAX,         DBL_MIN,
                                    4.9e-324, INFINITY, -NAN,  0.5,    9.9999999999999, 123.456,
                                    1e-5,     1e15,     1e16,  -1e100, 2.5e-310};
    if (chance(2)) return kEdges[pick_(sizeof kEdges / sizeof kEdges[0])];
    double mantissa = static_cast<double>(pick_(1u << 30)) / (1u << 20);
    int exponent = static_cast<int>(pick_(620)) - 310;
    return (chance(2) ? -1 : 1) * mantissa * std::pow(10.0, exponent);
  }

  long double long_floating_value() {
    static const long double kEdges[] = {0.0L,    -0.0L,    LDBL_MAX, -LDBL_MAX, LDBL_MIN,
                                         1e4000L, 1e-4000L, 1e308L,   INFINITY,  0.1L};
    if (chance(2)) return kEdges[pick_(sizeof kEdges / sizeof kEdges[0])];
    return static_cast<long double>(floating_value()) * (chance(2) ? 1e1000L : 1.0L);
  }

  Pick &pick_;
};

// The C library's own text for `format` in a fresh block for std::free, or
// -1: vasprintf, or on Windows the runtime's _vscprintf and _vsnprintf, the
// printf language the library speaks there.
inline int reference_format(char **text, const char *format, va_list args) {
#ifdef _WIN32
  va_list copy;
  va_copy(copy, args);
  int length = _vscprintf(format, copy);
  va_end(copy);
  *text = length < 0 ? nullptr : static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
  if (*text == nullptr) return -1;
  _vsnprintf(*text, static_cast<size_t>(length), format, args);
  (*text)[length] = '\0';
  return length;
#else
  return vasprintf(text, format, args);
#endif
}

// Formats with both formatters; returns "" when they agree, otherwise what
// went wrong.
inline std::string compare_formats(const char *format, ...) {
  va_list args, theirs, ours;
  va_start(args, format);
  va_copy(theirs, args);
  va_copy(ours, args);
  char *expected = nullptr;
  int length = reference_format(&expected, format, theirs);
  zoString text = nullptr;
  const char *result = zoFormatStringEx(&text, format, ours);
  va_end(ours);
  va_end(theirs);
  va_end(args);
  std::string fault;
  if (length < 0) {
    // A text the C library cannot make (the Windows runtime knows no %F,
    // say) is the library's failure result too.
    if (text != nullptr || result == nullptr || *result != '\0')
      fault = "made what the C library could not";
  } else if (result != text) {
    fault = "result is not the stored string";
  } else if (std::strlen(text) != static_cast<size_t>(length) ||
             std::memcmp(text, expected, static_cast<size_t>(length)) != 0) {
    fault = "text differs: got " + std::to_string(std::strlen(text)) + " of " +
            std::to_string(length) + " characters";
  }
  std::free(expected);
  zoFreeString(&text);
  return fault.empty() ? fault : fault + " with format \"" + format + "\"";
}

// Passes the case's values, each as its own C type, to compare_formats.
template <typename... Ts>
std::string run_case(const FormatCase &c, size_t next, Ts... values) {
  if (next == c.values.size()) return compare_formats(c.format.c_str(), values...);
  if constexpr (sizeof...(Ts) < kMaxValues) {
    const Value &v = c.values[next];
    switch (v.kind) {
      case Kind::integer: return run_case(c, next + 1, values..., static_cast<int>(v.integer));
      case Kind::long_integer: return run_case(c, next + 1, values..., v.integer);
      case Kind::floating: return run_case(c, next + 1, values..., v.floating);
      case Kind::long_floating: return run_case(c, next + 1, values..., v.long_floating);
      case Kind::pointer: return run_case(c, next + 1, values..., v.pointer);
    }
  }
  return "too many values";
}

}  // namespace zudiri_test
