/*
 * Checks the string helpers through parameter tables: joining into a fresh zoString with
 * zoStringCat and zoStringCat2, trimming and ASCII case changes made in place, and copies
 * rewritten into a caller's buffer by zoReplaceStr and zoReplaceCRLF. Each table runs through one
 * TEST_P, which compares both the returned pointer and the resulting text. Separate TESTs cover
 * NULL arguments and appending a string to itself. The output buffers are filled with 'Z' first,
 * so a copy that leaves out its terminator fails the string comparison.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "zudiri.h"

namespace {

// ---- joining -------------------------------------------------------------

struct CatCase {
  const char *old_text;  // nullptr: the pointer holds NULL
  const char *given;
  const char *appended;   // zoStringCat result
  const char *prepended;  // zoStringCat2 result
};

class Cat : public testing::TestWithParam<CatCase> {};

TEST_P(Cat, JoinsIntoAFreshString) {
  const auto &c = GetParam();
  // Each row runs twice, once appending and once prepending; s is rebuilt for each run because the
  // call replaces the block it points to.
  for (bool append : {true, false}) {
    zoString s = c.old_text != nullptr ? zoNewString(static_cast<uint32_t>(std::strlen(c.old_text)))
                                       : nullptr;
    if (s != nullptr) std::strcpy(s, c.old_text);
    zoString result = append ? zoStringCat(&s, c.given) : zoStringCat2(&s, c.given);
    ASSERT_NE(result, nullptr);  // never NULL after success, even for two empty texts
    // The joined block is stored back into s and also returned, so the two pointers must be equal.
    EXPECT_EQ(result, s);
    EXPECT_STREQ(s, append ? c.appended : c.prepended);
    zoFreeString(&s);  // the old block, "" included, is the call's to release
  }
}

// A NULL old text or a NULL given text counts as empty; two NULLs give "" rather than NULL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cat,
    testing::Values(CatCase{nullptr, "ab", "ab", "ab"}, CatCase{"ab", nullptr, "ab", "ab"},
                    CatCase{nullptr, nullptr, "", ""}, CatCase{"cd", "ab", "cdab", "abcd"},
                    CatCase{"", "ab", "ab", "ab"}, CatCase{"x", "", "x", "x"}));

TEST(CatSelf, AppendingAStringToItself) {
  zoString s = zoStringDup("ab");
  zoStringCat(&s, s);  // the old text is read before it is released
  EXPECT_STREQ(s, "abab");
  // Prepending "abab" to itself gives eight characters, and again the old text is read before its
  // block goes.
  zoStringCat2(&s, s);
  EXPECT_STREQ(s, "abababab");
  zoFreeString(&s);
  errno = 0;
  // With no pointer to store into, the call refuses with EINVAL.
  EXPECT_EQ(zoStringCat(nullptr, "a"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(zoStringCat2(nullptr, "a"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

// ---- in place ------------------------------------------------------------

enum class Edit { trim, left, right, upper, lower };

struct InPlaceCase {
  Edit kind;
  const char *input;
  const char *expected;
};

class InPlace : public testing::TestWithParam<InPlaceCase> {};

// The input is copied into a writable buffer because every edit works in place. The returned
// pointer must be the buffer itself, so a left trim moves the text: "  a b " ends up as "a b "
// starting at buffer[0].
TEST_P(InPlace, ChangesTheSameString) {
  const auto &c = GetParam();
  char buffer[64];
  std::strcpy(buffer, c.input);
  char *result = nullptr;
  switch (c.kind) {
    case Edit::trim: result = zoTrimString(buffer); break;
    case Edit::left: result = zoTrimLeft(buffer); break;
    case Edit::right: result = zoTrimRight(buffer); break;
    case Edit::upper: result = zoUpperString(buffer); break;
    case Edit::lower: result = zoLowerString(buffer); break;
  }
  EXPECT_EQ(result, buffer);
  EXPECT_STREQ(buffer, c.expected);
}

// Trimming removes control bytes, spaces and 0x7f but stops at bytes above 0x7f. Case changes
// touch only ASCII letters, leaving 0xe4, '{' and '`' as they were. "\x1f" and "a\x20" are split
// into two literals because "\x1fa" would be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, InPlace,
    testing::Values(InPlaceCase{Edit::trim, " \t key = v \r\n", "key = v"},
                    InPlaceCase{Edit::trim, "\x01\x7f", ""}, InPlaceCase{Edit::trim, "", ""},
                    InPlaceCase{Edit::trim, "\xa0 x \xa0", "\xa0 x \xa0"},  // high bytes stop it
                    InPlaceCase{Edit::trim,
                                "\x1f"
                                "a\x20",
                                "a"},
                    InPlaceCase{Edit::left, "  a b ", "a b "}, InPlaceCase{Edit::left, "   ", ""},
                    InPlaceCase{Edit::right, "  a b \n", "  a b"},
                    InPlaceCase{Edit::right, "\t\t", ""},
                    InPlaceCase{Edit::upper, "a1b\xe4z{`", "A1B\xe4Z{`"},
                    InPlaceCase{Edit::lower, "A1B\xc4Z[@", "a1b\xc4z[@"},
                    InPlaceCase{Edit::upper, "", ""}));

// A NULL argument makes each edit return NULL without touching anything.
TEST(InPlaceNull, NullStaysNull) {
  EXPECT_EQ(zoTrimString(nullptr), nullptr);
  EXPECT_EQ(zoTrimLeft(nullptr), nullptr);
  EXPECT_EQ(zoTrimRight(nullptr), nullptr);
  EXPECT_EQ(zoUpperString(nullptr), nullptr);
  EXPECT_EQ(zoLowerString(nullptr), nullptr);
}

// ---- rewriting copies ----------------------------------------------------

struct ReplaceCase {
  const char *source;
  const char *search;
  const char *replacement;
  const char *expected;
};

class ReplaceStr : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceStr, IntoTheBuffer) {
  const auto &c = GetParam();
  char buffer[64];
  // Since the buffer holds no zero byte beforehand, STREQ passes only if the copy writes its own
  // terminator; 64 bytes hold the longest expected result.
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(zoReplaceStr(c.source, buffer, c.search, c.replacement), buffer);
  EXPECT_STREQ(buffer, c.expected);
}

// Scanning resumes after each match, so "aaa" with "aa" replaced gives "ba". A NULL source gives
// "", an empty or NULL search string copies the source unchanged, and a NULL replacement deletes
// each match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceStr,
    testing::Values(ReplaceCase{"a.b.c", ".", "::", "a::b::c"},
                    ReplaceCase{"aaa", "aa", "b", "ba"},  // occurrences never overlap
                    ReplaceCase{"abc", "x", "y", "abc"}, ReplaceCase{"abc", "abc", "", ""},
                    ReplaceCase{"a/b", "/", "\\", "a\\b"},
                    ReplaceCase{"aa", "a", "aa", "aaaa"},  // the replacement is never searched
                    ReplaceCase{"", "a", "b", ""}, ReplaceCase{nullptr, "a", "b", ""},
                    // An empty search string copies the source instead of looping.
                    ReplaceCase{"abc", "", "x", "abc"}, ReplaceCase{"abc", nullptr, "x", "abc"},
                    ReplaceCase{"a.b", ".", nullptr, "ab"}));

struct CrlfCase {
  const char *source;
  const char *expected;
};

class ReplaceCRLF : public testing::TestWithParam<CrlfCase> {};

TEST_P(ReplaceCRLF, BareLineFeedsGainACarriageReturn) {
  char buffer[64];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(zoReplaceCRLF(GetParam().source, buffer), buffer);
  EXPECT_STREQ(buffer, GetParam().expected);
}

// Only a LF without a CR before it gains a CR: "\r\n\n" becomes "\r\n\r\n", while a lone CR and
// "\r\r\n" stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceCRLF,
                         testing::Values(CrlfCase{"a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
                                         CrlfCase{"\n\n", "\r\n\r\n"}, CrlfCase{"a\rb", "a\rb"},
                                         CrlfCase{"\r\n\n", "\r\n\r\n"},
                                         CrlfCase{"\r\r\n", "\r\r\n"}, CrlfCase{"abc", "abc"},
                                         CrlfCase{"", ""}, CrlfCase{nullptr, ""}));

}  // namespace
