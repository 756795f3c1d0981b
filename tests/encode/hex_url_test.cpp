/*
 * Tests the library's C hex and URL escaping. zoChar2Hex writes one byte as two upper-case hex
 * digits, zoHex2Char reads two digits back, zoEncodeUrl escapes into the caller's buffer, and
 * zoDecodeUrl decodes a text in place. The cases fix which bytes are escaped, how a lead byte such
 * as 0xB0 takes the following byte with it, how an escape cut short survives decoding, what null
 * and empty inputs answer, and that every byte from 1 to 255 round-trips.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zudiri.h"

namespace {

struct HexCase {
  unsigned char byte;
  const char *digits;
};

class Char2Hex : public testing::TestWithParam<HexCase> {};

TEST_P(Char2Hex, WritesTwoUpperCaseDigitsAndNul) {
  // The buffer starts without a NUL, so the expected "00"-style text proves the function wrote its
  // own terminator; it must also return out itself.
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(zoChar2Hex(GetParam().byte, out), out);
  EXPECT_STREQ(out, GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Char2Hex,
                         testing::Values(HexCase{0x00, "00"}, HexCase{0x0A, "0A"},
                                         HexCase{0x5F, "5F"}, HexCase{0xB0, "B0"},
                                         HexCase{0xFF, "FF"}));

struct PairCase {
  const char *text;
  unsigned char byte;
};

class Hex2Char : public testing::TestWithParam<PairCase> {};

TEST_P(Hex2Char, ReadsEitherCase) { EXPECT_EQ(zoHex2Char(GetParam().text), GetParam().byte); }

INSTANTIATE_TEST_SUITE_P(Pairs, Hex2Char,
                         testing::Values(PairCase{"ff", 0xFF}, PairCase{"FF", 0xFF},
                                         PairCase{"fF", 0xFF}, PairCase{"41", 0x41},
                                         PairCase{"0a", 0x0A}, PairCase{"00", 0x00},
                                         // No check: a non-digit gives what the arithmetic gives.
                                         PairCase{"g1", 0x01}));

struct UrlCase {
  std::string plain;
  std::string escaped;
};

class EncodeUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(EncodeUrl, EscapesEverythingButLettersDigitsAndBlank) {
  const auto &c = GetParam();
  // Three bytes for each input byte, plus the terminator, is the most the escaping can need.
  std::vector<char> out(3 * c.plain.size() + 1, '#');
  EXPECT_EQ(zoEncodeUrl(c.plain.c_str(), out.data()), out.data());
  EXPECT_EQ(std::string(out.data()), c.escaped);
}

// A blank becomes '+' and everything else outside letters and digits becomes %XX in upper case.
// After 0xB0, even a letter ('A', 0x41) or a blank is escaped, and the blank becomes %20 rather
// than '+'.
INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeUrl,
    testing::Values(UrlCase{"a b.c", "a+b%2Ec"}, UrlCase{"x-y_z", "x%2Dy%5Fz"},
                    UrlCase{"~/?&=", "%7E%2F%3F%26%3D"}, UrlCase{"AZaz09", "AZaz09"},
                    // A lead byte takes the next byte along, escaped whatever it is.
                    UrlCase{"\xB0\x41", "%B0%41"}, UrlCase{"\xB0 x", "%B0%20x"},
                    UrlCase{"\xB0\xB1\xB2", "%B0%B1%B2"},
                    // A lead byte at the very end is escaped alone.
                    UrlCase{"a\xB0", "a%B0"}, UrlCase{"\xFF", "%FF"}));

// For both null and "", the function returns some other constant empty text and never writes into
// out.
TEST(EncodeUrlEmpty, ReturnsConstantAndLeavesDestination) {
  char out[4] = "zzz";
  for (const char *source : {static_cast<const char *>(nullptr), ""}) {
    const char *result = zoEncodeUrl(source, out);
    EXPECT_NE(result, out);
    EXPECT_STREQ(result, "");
    EXPECT_STREQ(out, "zzz");
  }
}

class DecodeUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(DecodeUrl, DecodesInPlace) {
  const auto &c = GetParam();
  std::string text = c.escaped;
  EXPECT_EQ(zoDecodeUrl(text.data()), text.data());
  EXPECT_EQ(std::string(text.c_str()), c.plain);
}

// Decoding accepts lower-case digits such as "%b0". '+' decodes to a blank, so a literal '+' has
// to arrive as %2B. A '%' without two following characters is copied as it stands.
INSTANTIATE_TEST_SUITE_P(Texts, DecodeUrl,
                         testing::Values(UrlCase{"a b.c", "a+b%2Ec"}, UrlCase{"\xB0\x41", "%b0%41"},
                                         UrlCase{"+", "%2B"}, UrlCase{" ", "+"},
                                         UrlCase{"plain", "plain"}, UrlCase{"\xB0", "\xB0"},
                                         // An escape cut short by the end stays as it stands.
                                         UrlCase{"%", "%"}, UrlCase{"a%4", "a%4"},
                                         UrlCase{"%+", "%+"}, UrlCase{"x%", "x%"}));

// An empty input also returns a constant text, not the caller's buffer.
TEST(DecodeUrlEmpty, ReturnsConstant) {
  EXPECT_STREQ(zoDecodeUrl(nullptr), "");
  char empty[1] = "";
  const char *result = zoDecodeUrl(empty);
  EXPECT_NE(result, empty);
  EXPECT_STREQ(result, "");
}

// An exact-size heap copy, so that the address sanitizer sees any read past
// the terminator (a std::string keeps spare room behind short texts).
std::unique_ptr<char[]> exact_copy(const std::string &text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

class DecodeUrlAtTheEnd : public testing::TestWithParam<UrlCase> {};

// Each escape ends right at the terminator of an exact-size buffer, so decoding must stop there.
// For example, "A%4" decodes its %41 and then keeps "%4" as it stands.
TEST_P(DecodeUrlAtTheEnd, NeverReadsPastTheTerminator) {
  auto text = exact_copy(GetParam().escaped);
  EXPECT_STREQ(zoDecodeUrl(text.get()), GetParam().plain.c_str());
}

INSTANTIATE_TEST_SUITE_P(Texts, DecodeUrlAtTheEnd,
                         testing::Values(UrlCase{"%", "%"}, UrlCase{"%a", "%a"},
                                         UrlCase{"x%", "x%"}, UrlCase{"x%A", "x%A"},
                                         UrlCase{"A%", "%41%"}, UrlCase{"A%4", "%41%4"}));

// An empty text gives the same result as two NULs, and because the copy is exactly one byte long,
// a read of its second byte would be caught. With "a", the terminator is taken as the second
// digit.
TEST(Hex2CharAtTheEnd, TheTerminatorStandsInForTheSecondDigit) {
  const char two_nuls[2] = {'\0', '\0'};
  auto empty = exact_copy("");
  EXPECT_EQ(zoHex2Char(empty.get()), zoHex2Char(two_nuls));
  auto one = exact_copy("a");
  EXPECT_EQ(zoHex2Char(one.get()), 0x70);  // 'a' then the terminator, unchecked
}

// Each null buffer is refused with EINVAL instead of crashing, and zoHex2Char answers 0 in that
// case.
TEST(EncodingNull, RefusedWithoutACrash) {
  errno = 0;
  EXPECT_EQ(zoChar2Hex(0x41, nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(zoHex2Char(nullptr), 0);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(zoEncodeUrl("a b", nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

// Byte 0 is left out because it would end the text. The escaped form may hold only letters,
// digits, '%' and '+', and decoding it must give back all 255 bytes.
TEST(UrlRoundTrip, EveryByteComesBack) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::vector<char> out(3 * all.size() + 1);
  zoEncodeUrl(all.c_str(), out.data());
  for (const char *p = out.data(); *p != '\0'; ++p)
    EXPECT_TRUE(std::strchr("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz%+",
                            *p) != nullptr);
  zoDecodeUrl(out.data());
  EXPECT_EQ(std::string(out.data()), all);
}

}  // namespace
