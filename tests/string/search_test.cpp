/*
 * Checks the search, slice, field, tag extraction and token calls against tables of cases and
 * against plain reference code. Positions are byte offsets, with -1 meaning not found; slices come
 * back as new blocks that the test releases with zoFreeString. Two zoFindData tests go further:
 * one compares it with a memcmp scan over random data, the other puts blocks flush against an
 * inaccessible page so that any read past the length faults. The token calls cut the caller's own
 * buffer in place, ending the head with a NUL and returning a pointer to what follows the
 * separator.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zudiri.h"

namespace {

// ---- positions ---------------------------------------------------------

struct FindCase {
  const char *string;
  const char *what;
  int32_t string_at;  // zoFindString
  int32_t one_of_at;  // zoFindOneOf
};

class Find : public testing::TestWithParam<FindCase> {};

// Both calls get the same pair: zoFindString looks for `what` as a whole substring, zoFindOneOf
// for the first byte of `string` found anywhere in `what`; "key=v;w" with ";=" gives 3, the '='
// coming before the ';'.
TEST_P(Find, StringAndOneOf) {
  const auto &c = GetParam();
  EXPECT_EQ(zoFindString(c.string, c.what), c.string_at);
  EXPECT_EQ(zoFindOneOf(c.string, c.what), c.one_of_at);
}

// The last case puts a byte above 0x7F in both arguments: it must be matched by value at offset 1,
// whatever the signedness of char.
INSTANTIATE_TEST_SUITE_P(Cases, Find,
                         testing::Values(FindCase{"abcabc", "ca", 2, 0},
                                         FindCase{"abc", "", 0, -1},  // empty substring at 0
                                         FindCase{"", "a", -1, -1}, FindCase{nullptr, "a", -1, -1},
                                         FindCase{"xyz", "q", -1, -1},
                                         FindCase{"key=v;w", ";=", -1, 3},
                                         FindCase{"a\xe4", "\xe4", 1, 1}));

struct ReverseCase {
  const char *string;
  // An int32_t so that 0 can be asked for; asking for 0 finds the terminator, whose offset is the
  // string's length, 3 for "abc".
  int32_t character;
  int32_t at;
};

class ReverseFind : public testing::TestWithParam<ReverseCase> {};

TEST_P(ReverseFind, LastOccurrence) {
  EXPECT_EQ(zoReverseFindStr(GetParam().string, GetParam().character), GetParam().at);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReverseFind,
                         testing::Values(ReverseCase{"a/b/c", '/', 3}, ReverseCase{"abc", 'x', -1},
                                         ReverseCase{"abc", 0, 3},  // the terminator
                                         ReverseCase{"", 'a', -1}, ReverseCase{nullptr, 'a', -1}));

// ---- zoFindData ----------------------------------------------------------

struct DataCase {
  std::string data;  // may hold NUL bytes
  int32_t length;    // the length passed; data beyond it must not count
  const char *pattern;
  int32_t at;
};

class FindData : public testing::TestWithParam<DataCase> {};

TEST_P(FindData, Offsets) {
  const auto &c = GetParam();
  // An exactly sized copy, so a sanitizer sees any read past the length.
  std::vector<char> block(c.data.begin(), c.data.end());
  // The data is counted but the pattern is NUL-terminated, so NUL bytes in the data are ordinary
  // bytes to match or skip, while the pattern ends at its first NUL.
  EXPECT_EQ(zoFindData(block.data(), c.length, c.pattern), c.at);
}

// An empty pattern answers 0 even for length 0, while a zero or negative length otherwise answers
// -1; "xxabc" cut to length 4 is "xxab", so "abc" would need byte 4 and is not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindData,
    testing::Values(DataCase{"hello world", 11, "world", 6}, DataCase{"hello", 5, "", 0},
                    DataCase{"", 0, "", 0},  // empty pattern wins before the length test
                    DataCase{"abc", 0, "a", -1}, DataCase{"abc", -5, "a", -1},
                    DataCase{std::string("a\0bc", 4), 4, "bc", 2},
                    DataCase{std::string("ab\0c", 4), 4, "b", 1},
                    DataCase{std::string("xx\0", 3), 3, "x", 0}, DataCase{"aaab", 4, "aab", 1},
                    DataCase{"abab", 4, "abab", 0}, DataCase{"abab", 4, "ababa", -1},
                    // A match that would need the byte past the length is none.
                    DataCase{"xxabc", 4, "abc", -1}, DataCase{"xxab", 4, "ab", 2},
                    DataCase{"q", 1, "q", 0}, DataCase{"q", 1, "r", -1}));

// The shift-table search against the plain definition, over small alphabets
// where partial matches and hash collisions are common.
TEST(FindDataSearch, AgreesWithPlainScan) {
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    // Two to four letters, so repeated prefixes and near misses are common.
    int alphabet = 2 + static_cast<int>(random() % 3);
    auto letter = [&] {
      // A few high bytes so signedness of the comparison shows.
      return static_cast<char>(random() % 8 == 0 ? 0xF0 + random() % alphabet
                                                 : 'a' + random() % alphabet);
    };
    std::vector<char> data(random() % 300);
    for (auto &byte : data) byte = letter();
    // Every 50th round the pattern may be up to 300 bytes, often longer than the data; otherwise
    // it is 1 to 8 bytes.
    std::string pattern(1 + random() % (round % 50 == 0 ? 300 : 8), ' ');
    for (auto &byte : pattern) byte = letter();
    // Every third round, when the pattern fits, it is replaced by a slice of the data at a random
    // offset, so there is at least one match to find.
    if (round % 3 == 0 && pattern.size() <= data.size()) {
      // A piece of the data itself, so long patterns are found too.
      size_t from = random() % (data.size() - pattern.size() + 1);
      pattern.assign(data.begin() + from, data.begin() + from + pattern.size());
    }
    // The reference: the lowest offset where the whole pattern fits and memcmp agrees, or -1 when
    // none does, including when the pattern is longer than the data.
    int32_t expected = -1;
    for (size_t p = 0; p + pattern.size() <= data.size(); ++p) {
      if (std::memcmp(data.data() + p, pattern.data(), pattern.size()) == 0) {
        expected = static_cast<int32_t>(p);
        break;
      }
    }
    // The pattern goes in as c_str(); its bytes are always 'a' to 'd' or 0xF0 to 0xF3, never NUL,
    // so the terminated string is the whole pattern.
    ASSERT_EQ(zoFindData(data.data(), static_cast<int32_t>(data.size()), pattern.c_str()), expected)
        << "pattern " << pattern << " in " << std::string(data.begin(), data.end());
  }
}

// Blocks that end exactly where readable memory ends: a search that reads
// one byte past the length faults. Every pattern length on both sides of
// the vector widths, absent (only its last byte differs) and at the very end.
TEST(FindDataSearch, NeverReadsPastTheEndOfReadableMemory) {
#ifdef _WIN32
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  // Two pages: the first stays readable and writable, the second is made inaccessible below, so
  // the byte just past base + page faults.
  void *map = ::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(map, nullptr);
  auto *base = static_cast<char *>(map);
  DWORD old_protection;
  ASSERT_TRUE(::VirtualProtect(base + page, page, PAGE_NOACCESS, &old_protection));
#else
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void *map = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto *base = static_cast<char *>(map);
  ASSERT_EQ(::mprotect(base + page, page, PROT_NONE), 0);
#endif
  // Pattern m is m - 1 'a's and then a 'b', for m from 1 to 40.
  for (size_t m = 1; m <= 40; ++m) {
    std::string pattern(m - 1, 'a');
    pattern += 'b';
    for (size_t size = m; size <= 160; ++size) {  // past two 32-byte blocks
      // The block's last byte is the last readable byte before the guard page; sizes run from m to
      // 160.
      char *block = base + page - size;
      // All 'a's: the pattern's last byte never matches, so the search must run to the very end
      // and answer -1 without touching the guard page.
      std::memset(block, 'a', size);
      EXPECT_EQ(zoFindData(block, static_cast<int32_t>(size), pattern.c_str()), -1)
          << m << " " << size;
      // With only the final byte 'b', the one match ends at the last readable byte and starts at
      // size - m; for m = 3 and size = 10 that is offset 7.
      block[size - 1] = 'b';
      EXPECT_EQ(zoFindData(block, static_cast<int32_t>(size), pattern.c_str()),
                static_cast<int32_t>(size - m))
          << m << " " << size;
    }
  }
#ifdef _WIN32
  ::VirtualFree(map, 0, MEM_RELEASE);
#else
  ::munmap(map, 2 * page);
#endif
}

// ---- slices ------------------------------------------------------------

enum class Slice { left, right, mid, mid2 };

struct SliceCase {
  // Which of the four slice calls runs; b is passed only to zoMidString2.
  Slice kind;
  const char *string;
  int32_t a;
  int32_t b;
  const char *expected;
};

class Slices : public testing::TestWithParam<SliceCase> {};

TEST_P(Slices, ClampToTheString) {
  const auto &c = GetParam();
  zoString result = nullptr;
  switch (c.kind) {
    case Slice::left: result = zoLeftString(c.string, c.a); break;
    case Slice::right: result = zoRightString(c.string, c.a); break;
    case Slice::mid: result = zoMidString(c.string, c.a); break;
    case Slice::mid2: result = zoMidString2(c.string, c.a, c.b); break;
  }
  ASSERT_NE(result, nullptr);  // out of range gives "", never NULL
  EXPECT_STREQ(result, c.expected);
  zoFreeString(&result);
}

// zoLeftString takes the first a bytes and zoRightString the last a, both clamped; zoMidString
// starts at a, a negative start counting as 0; zoMidString2 takes b bytes from a, so "abc", -1, 2
// clamps the start to 0 and gives "ab", and a start of 2 with INT32_MAX gives "c" even though the
// sum passes INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, Slices,
    testing::Values(
        SliceCase{Slice::left, "abc", 5, 0, "abc"}, SliceCase{Slice::left, "abc", -1, 0, ""},
        SliceCase{Slice::left, nullptr, -1, 0, ""}, SliceCase{Slice::left, nullptr, 3, 0, ""},
        SliceCase{Slice::left, "abc", 2, 0, "ab"}, SliceCase{Slice::right, "abc", 2, 0, "bc"},
        SliceCase{Slice::right, "abc", 9, 0, "abc"}, SliceCase{Slice::right, "abc", -2, 0, ""},
        SliceCase{Slice::right, "", 2, 0, ""}, SliceCase{Slice::mid, "abc", 1, 0, "bc"},
        SliceCase{Slice::mid, "abc", -4, 0, "abc"}, SliceCase{Slice::mid, "abc", 3, 0, ""},
        SliceCase{Slice::mid, "abc", 99, 0, ""}, SliceCase{Slice::mid2, "abc", 1, 10, "bc"},
        SliceCase{Slice::mid2, "abc", 4, 1, ""}, SliceCase{Slice::mid2, "abcdef", 1, 3, "bcd"},
        SliceCase{Slice::mid2, "abc", -1, 2, "ab"}, SliceCase{Slice::mid2, "abc", 1, -1, ""},
        SliceCase{Slice::mid2, "abc", 2, INT32_MAX, "c"},  // no overflow
        SliceCase{Slice::mid2, "", 0, 2, ""}));

// ---- fields --------------------------------------------------------------

struct FieldCase {
  const char *string;
  // The buffer size including the terminator: "abcdef" with 4 gives "abc", and 1 leaves room only
  // for the NUL.
  int32_t size;
  int32_t index;
  const char *delimiters;
  int32_t result;
  const char *field;  // buffer contents afterwards ("#" = untouched)
};

class SubString : public testing::TestWithParam<FieldCase> {};

TEST_P(SubString, PicksTheField) {
  const auto &c = GetParam();
  // The buffer starts as "#", so a failing call that writes nothing leaves "#" to compare.
  char buffer[32] = "#";
  EXPECT_EQ(zoSubString(c.string, buffer, c.size, c.index, c.delimiters), c.result);
  EXPECT_STREQ(buffer, c.field);
}

// Fields are counted from 0 between delimiter bytes, and an empty field between two delimiters
// counts; but "a,b," has no field 2, so a trailing delimiter does not open an empty last field.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubString,
    testing::Values(FieldCase{"a,,c", 10, 0, ",", 0, "a"}, FieldCase{"a,,c", 10, 1, ",", 0, ""},
                    FieldCase{"a,,c", 10, 2, ",", 0, "c"}, FieldCase{"a,,c", 10, 3, ",", -1, "#"},
                    FieldCase{"a,b,", 10, 2, ",", -1, "#"}, FieldCase{"a;b c", 10, 2, "; ", 0, "c"},
                    FieldCase{"abcdef", 4, 0, ",", 0, "abc"},
                    FieldCase{"ab,cdef", 3, 1, ",", 0, "cd"}, FieldCase{"abc", 1, 0, ",", 0, ""},
                    FieldCase{"a,b", 10, -1, ",", -1, "#"}, FieldCase{"", 10, 0, ",", -1, "#"},
                    FieldCase{nullptr, 10, 0, ",", -1, "#"}));

struct ExtractCase {
  const char *string;
  // The buffer size including the terminator; the result holds at most size - 1 bytes.
  int32_t size;
  const char *start;
  const char *end;
  const char *expected;
};

class ExtractStr : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractStr, TextBetweenTags) {
  const auto &c = GetParam();
  char buffer[32];
  // Filled with 'Z' so that buffer[size] shows any write past the given size.
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(zoExtractStr(c.string, buffer, c.size, c.start, c.end), buffer);
  EXPECT_STREQ(buffer, c.expected);
  EXPECT_EQ(buffer[c.size - 1], '\0') << "the buffer ends terminated";
  EXPECT_EQ(buffer[c.size], 'Z') << "nothing past the size is written";
}

// Without the start tag the copy begins at the string's start and the end tag is not looked for;
// without the end tag the copy takes the rest; a long text is cut to size - 1 bytes, and the first
// end tag ends the copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractStr,
    testing::Values(ExtractCase{"x=<v>", 16, "<", ">", "v"},
                    ExtractCase{"x=<v>", 4, "[", "]", "x=<"},     // no start tag: the whole string
                    ExtractCase{"x=<v>", 16, "[", ">", "x=<v>"},  // end tag not looked for
                    ExtractCase{"<abcdef>", 4, "<", ">", "abc"},  // end tag out of reach
                    ExtractCase{"<ab>cd>", 16, "<", ">", "ab"},
                    ExtractCase{"<ab", 16, "<", ">", "ab"}, ExtractCase{"", 8, "<", ">", ""},
                    ExtractCase{nullptr, 8, "<", ">", ""}, ExtractCase{"abc", 1, "<", ">", ""}));

// ---- tokens --------------------------------------------------------------

enum class Token { str, chr, reverse_chr, one_of };

struct TokenCase {
  Token kind;
  const char *input;
  const char *separator;  // the character is its first byte for chr tokens
  const char *head;       // the input afterwards
  const char *rest;       // nullptr: no cut
};

class Tokens : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, CutInPlace) {
  const auto &c = GetParam();
  char buffer[32];
  // Copied into a writable buffer because the token calls write a NUL into their input.
  std::strcpy(buffer, c.input);
  char *rest = nullptr;
  switch (c.kind) {
    case Token::str: rest = zoStrToken(buffer, c.separator); break;
    case Token::chr: rest = zoChrToken(buffer, c.separator[0]); break;
    case Token::reverse_chr: rest = zoReverseChrToken(buffer, c.separator[0]); break;
    case Token::one_of: rest = zoStrTokenOneOf(buffer, c.separator); break;
  }
  // No cut means a NULL result and the input unchanged byte for byte, its terminator included.
  if (c.rest == nullptr) {
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(std::memcmp(buffer, c.input, std::strlen(c.input) + 1), 0) << "input changed";
  } else {
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, c.rest);
    // The returned rest points into the same buffer, after its start and no further than the
    // terminator, not into a copy.
    EXPECT_GT(rest, buffer);
    EXPECT_LE(rest, buffer + std::strlen(c.input));
  }
  EXPECT_STREQ(buffer, c.head);
}

// zoStrToken cuts at the first whole separator string, zoChrToken at the first given byte,
// zoReverseChrToken at the last, and zoStrTokenOneOf at the first byte from the set; "." cut at
// its last '.' leaves an empty head and an empty rest.
INSTANTIATE_TEST_SUITE_P(Cases, Tokens,
                         testing::Values(TokenCase{Token::str, "a--b", "--", "a", "b"},
                                         TokenCase{Token::str, "a--b--c", "--", "a", "b--c"},
                                         TokenCase{Token::str, "ab", "-", "ab", nullptr},
                                         TokenCase{Token::str, "", "-", "", nullptr},
                                         TokenCase{Token::str, "ab", "", "ab",
                                                   nullptr},  // empty separator cuts nothing
                                         TokenCase{Token::str, "a-", "-", "a", ""},
                                         TokenCase{Token::chr, "key=value", "=", "key", "value"},
                                         TokenCase{Token::chr, "a=b=c", "=", "a", "b=c"},
                                         TokenCase{Token::chr, "novalue", "=", "novalue", nullptr},
                                         // A NUL separator names no character of the text.
                                         TokenCase{Token::chr, "abc", "", "abc", nullptr},
                                         TokenCase{Token::reverse_chr, "a.b.c", ".", "a.b", "c"},
                                         TokenCase{Token::reverse_chr, "abc", ".", "abc", nullptr},
                                         TokenCase{Token::reverse_chr, "abc", "", "abc", nullptr},
                                         TokenCase{Token::reverse_chr, ".", ".", "", ""},
                                         TokenCase{Token::one_of, "a b\tc", "\t ", "a", "b\tc"},
                                         TokenCase{Token::one_of, "abc", ",;", "abc", nullptr},
                                         TokenCase{Token::one_of, "abc", "", "abc", nullptr}));

TEST(TokensOfNothing, NullInputGivesNull) {
  EXPECT_EQ(zoStrToken(nullptr, "-"), nullptr);
  EXPECT_EQ(zoChrToken(nullptr, '='), nullptr);
  EXPECT_EQ(zoReverseChrToken(nullptr, '.'), nullptr);
  EXPECT_EQ(zoStrTokenOneOf(nullptr, ","), nullptr);
}

TEST(TokensOfNothing, SeparatorIsTakenAsAByte) {
  // Only the low byte names the character, as for strchr: 0x100 is a NUL.
  char text[] = "a\xe4z";
  EXPECT_EQ(zoChrToken(text, 0x100), nullptr);
  EXPECT_STREQ(text, "a\xe4z");
  // 0xE4 as an int still matches the byte "\xe4" even where char is signed; the text is cut there
  // and "z" follows.
  EXPECT_STREQ(zoChrToken(text, 0xE4), "z");
  EXPECT_STREQ(text, "a");
}

TEST(TokensOfNothing, WalkingAList) {
  char list[] = "one,two,,three";
  std::vector<std::string> parts;
  char *item = list;
  // Each call ends the current item at its next comma and returns what follows; the last item has
  // no comma, so the loop stops on NULL and the item is added after it, and the empty item between
  // two commas is kept.
  for (char *rest; (rest = zoChrToken(item, ',')) != nullptr; item = rest) parts.push_back(item);
  parts.push_back(item);
  EXPECT_EQ(parts, (std::vector<std::string>{"one", "two", "", "three"}));
}

}  // namespace
