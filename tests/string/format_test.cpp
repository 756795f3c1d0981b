#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <thread>

#include "format_cases.h"
#include "zudiri.h"

namespace {

// Formats through the va_list entry point with a format chosen at run time.
const char *format_into(zoString *variable, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const char *result = zoFormatStringEx(variable, format, args);
  va_end(args);
  return result;
}

TEST(Format, EmptyFormat) {
  zoString s = nullptr;
  EXPECT_STREQ(zoFormatString(&s, "%s", ""), "");
  EXPECT_STREQ(format_into(&s, ""), "");
  ASSERT_NE(s, nullptr);
  zoFreeString(&s);
}

TEST(Format, ReplacesTheVariable) {
  zoString s = nullptr;
  const char *first = zoFormatString(&s, "%d-%s", 42, "ab");
  EXPECT_STREQ(s, "42-ab");
  EXPECT_EQ(first, s);
  zoFormatString(&s, "%s", "x");  // the first string is released (the sanitizer build sees a leak)
  EXPECT_STREQ(s, "x");
  // The old text may feed the new one: it is released only afterwards.
  zoFormatString(&s, "%s%s", s, s);
  EXPECT_STREQ(s, "xx");
  format_into(&s, s);
  EXPECT_STREQ(s, "xx");
  zoFreeString(&s);
  EXPECT_EQ(zoFormatString(nullptr, "x"), std::string());
}

TEST(Format, PlainText) {
  std::string plain(500, 'p');
  zoString s = nullptr;
  EXPECT_EQ(format_into(&s, plain.c_str()), plain);
  zoFreeString(&s);
}

// The runtime's printf language: Windows writes three exponent digits and
// cuts "(null)" to the precision like any other text.
#ifdef _WIN32
constexpr const char *kExponent = "e+000";
constexpr const char *kCutNull = "(nu";
#else
constexpr const char *kExponent = "e+00";
constexpr const char *kCutNull = "";
#endif

TEST(Format, Conversions) {
  zoString s = nullptr;
  const std::string exponent = kExponent;
  const std::string big_exponent = std::string(kExponent).replace(0, 1, "E");
  auto check = [&](const char *got, const std::string &expected) {
    EXPECT_EQ(std::string(got), expected);
    EXPECT_EQ(got, s);
  };
  check(zoFormatString(&s, "[%-20s]", "abc"), "[abc                 ]");
  check(zoFormatString(&s, "[%5c]", 'z'), "[    z]");
  check(zoFormatString(&s, "%50d", 7), std::string(49, ' ') + "7");
  check(zoFormatString(&s, "%c%s", 'q', "rest"), "qrest");
  check(zoFormatString(&s, "%E|%s", 1.5, "after"), "1.500000" + big_exponent + "|after");
  check(zoFormatString(&s, "%%%%%%"), "%%%");
  check(zoFormatString(&s, "%f %f", 1.0, 2.5), "1.000000 2.500000");
  check(format_into(&s, "%s|%.3s|%.8s", static_cast<char *>(nullptr), static_cast<char *>(nullptr),
                    static_cast<char *>(nullptr)),
        "(null)|" + std::string(kCutNull) + "|(null)");
  check(zoFormatString(&s, "%.40d", -1), "-" + std::string(39, '0') + "1");
  check(zoFormatString(&s, "%#.200o", 8u), std::string(198, '0') + "10");
  check(zoFormatString(&s, "%+.300e", 1.0), "+1." + std::string(300, '0') + exponent);
  zoFormatString(&s, "%#.150g", 1e-5);  // 150 significant digits, all kept
  EXPECT_EQ(std::strlen(s), 151u + exponent.size());
  EXPECT_EQ(std::string(s + 151),
            std::string(exponent).replace(1, 1, "-").replace(exponent.size() - 1, 1, "5"));
  check(zoFormatString(&s, "%-*.*f|", -6, -1, 2.0), "2.000000|");  // negative precision: none
  check(zoFormatString(&s, "%ls|%lc", L"wide", static_cast<wint_t>('w')), "wide|w");
#ifndef _WIN32  // the Windows runtime takes a long double for a double
  check(zoFormatString(&s, "%Lf", 1e20L), "100000000000000000000.000000");
#endif
  zoFreeString(&s);
}

TEST(Format, HugeFixedValues) {
  zoString s = nullptr;
  zoFormatString(&s, "%.2f", 1e308);
  ASSERT_EQ(std::strlen(s), 309u + 3u);
  EXPECT_EQ(std::string(s, 4), "1000");
  EXPECT_EQ(std::string(s + 309), ".00");
  zoFormatString(&s, "%f", -1e308);
  EXPECT_EQ(std::strlen(s), 1u + 309u + 7u);
#ifndef _WIN32
  zoFormatString(&s, "%Lf", 1e4000L);  // far beyond any fixed scratch size
  EXPECT_EQ(static_cast<int>(std::strlen(s)), std::snprintf(nullptr, 0, "%Lf", 1e4000L));
  EXPECT_GT(std::strlen(s), 4000u);
#endif
  zoFreeString(&s);
}

// Long texts one after another, each longer or shorter than the last: the
// room a thread keeps for long texts grows, is taken and given back, and a
// text never comes back cut, stale or mixed with an earlier one. Two
// threads at once each keep their own.
TEST(Format, LongTextsOneAfterAnother) {
  // Lengths around the stack buffer (4096), the kept room's doublings, its
  // limit (256 KiB) and the block lent for longer ones (12.5% over the last).
  const size_t lengths[] = {10,      5000,    100,    5000, 9000,   4095,    4096,
                            70000,   3,       300000, 8191, 262144, 1000000, 1000000,
                            1124999, 2000000, 262143, 20,   0};
  auto run = [&lengths](char fill) {
    zoString s = nullptr;
    for (size_t n : lengths) {
      std::string text(n, fill);
      if (n > 0) text[n / 2] = '|';
      zoFormatString(&s, "<%s>", text.c_str());
      std::string expected = "<" + text + ">";
      if (std::string(s) != expected) {
        zoFreeString(&s);
        return n + 1;  // the length that came back wrong
      }
    }
    zoFreeString(&s);
    return size_t{0};
  };
  size_t wrong_here = 0, wrong_there = 0;
  std::thread other([&] { wrong_there = run('y'); });
  wrong_here = run('x');
  other.join();
  EXPECT_EQ(wrong_here, 0u);
  EXPECT_EQ(wrong_there, 0u);
}

TEST(Format, PrecisionBoundsTheStringRead) {
  // Not terminated: the precision is all that may be read.
  const char letters[3] = {'a', 'b', 'c'};
  zoString s = nullptr;
  zoFormatString(&s, "<%.3s>", letters);
  EXPECT_STREQ(s, "<abc>");
  zoFreeString(&s);
}

// A text the C library itself cannot make (one whose length with its
// terminator an int cannot count, an unfinished conversion) is the failure
// result: the variable released and NULL, the shared empty string returned,
// errno set; never a cut text taken for success.
TEST(Format, LibraryFailureIsTheFailureResult) {
#ifdef _WIN32
  // The Windows runtime makes a text of an unfinished conversion, and of a
  // width or precision past INT_MAX (wrapped).
  const char *const formats[] = {"%2147483647d"};
#else
  const char *const formats[] = {"%2147483647d", "%2147483648d", "%.2147483648d|%d", "abc%",
                                 "ab%-5"};
#endif
  for (const char *format : formats) {
    zoString s = zoStringDup("old");
    errno = 0;
    const char *result = format_into(&s, format, 1, 2);
    EXPECT_STREQ(result, "") << format;
    EXPECT_EQ(s, nullptr) << format;
    EXPECT_NE(errno, 0) << format;
    EXPECT_STREQ(zoFormatString(&s, "%s", "after"), "after");
    zoFreeString(&s);
  }
}

// Conversions and flags the C library has beyond the usual list; a
// walk that did not step over it would read the next value as the wrong type
// (an int taken for a string pointer).
TEST(Format, OtherConversionsStepOverTheirValue) {
  EXPECT_EQ(zudiri_test::compare_formats("%C|%s", static_cast<wint_t>('w'), "abc"), "");
  EXPECT_EQ(zudiri_test::compare_formats("%S|%s", L"wide", "abc"), "");
#ifndef _WIN32  // glibc's flags; on Windows "I" is a size (see tests/win32)
  EXPECT_EQ(zudiri_test::compare_formats("%Id|%'Ii|%s", 12345, -7, "abc"), "");  // "I": a flag
  EXPECT_EQ(zudiri_test::compare_formats("%I.3f|%s", 2.5, "abc"), "");
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
  EXPECT_EQ(zudiri_test::compare_formats("%b|%s", 5u, "abc"), "");
  EXPECT_EQ(zudiri_test::compare_formats("%#llB|%s", ~0ull, "abc"), "");
  EXPECT_EQ(zudiri_test::compare_formats("%.80b|%s", 1u, "abc"), "");
#endif
}

// The property: for well-formed conversions with matching values the text
// equals the C library's own (vasprintf's; the runtime's on Windows).
TEST(FormatProperty, MatchesVasprintf) {
  std::mt19937_64 random(20240611);
  auto pick = [&](uint64_t bound) -> uint64_t { return bound == 0 ? 0 : random() % bound; };
  zudiri_test::FormatGenerator<decltype(pick)> generator(pick);
  for (int round = 0; round < 20000; ++round) {
    zudiri_test::FormatCase c = generator.make(1 + pick(6));
    std::string fault = zudiri_test::run_case(c, 0);
    ASSERT_EQ(fault, "") << "round " << round;
  }
}

}  // namespace
