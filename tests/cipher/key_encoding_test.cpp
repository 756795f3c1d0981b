/*
 * Tests zoEncKey and zoDecKey, which turn a text into upper-case hex of its padded cipher blocks
 * and back again. Small wrappers fill the output with '#' so that any byte left untouched shows.
 * The cases pin a known answer, encoded lengths, refusal codes and that a refusal writes nothing,
 * how the limit is counted, the largest accepted hex text, and that concurrent calls give the
 * results of single calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "zudiri.h"

namespace {

std::string enc(const std::string &text) {
  // Two digits per byte plus 16 for the padding block always suffice, and the limit is one short
  // of the buffer so the terminating nul fits.
  std::vector<char> out(2 * text.size() + 17, '#');
  EXPECT_EQ(zoEncKey(text.c_str(), out.data(), static_cast<uint32_t>(out.size() - 1)), 0);
  return out.data();
}

int32_t dec(const std::string &hex, std::string *text, int32_t limit = 8192) {
  // The byte past the limit is a nul, so the result reads as a string even when decoding writes
  // nothing.
  std::vector<char> out(static_cast<size_t>(limit) + 1, '#');
  out[static_cast<size_t>(limit)] = '\0';
  int32_t result = zoDecKey(hex.c_str(), out.data(), limit);
  *text = out.data();
  return result;
}

// Stored key texts must keep decoding: pins the built-in key.
TEST(KeyEncoding, KnownAnswer) {
  EXPECT_EQ(enc("secret"), "95F00C7C081F792E");
  std::string text;
  EXPECT_EQ(dec("95e1fef014980b49", &text), 0);
  EXPECT_EQ(text, "secret");
}

class EncodedLength : public testing::TestWithParam<std::pair<size_t, size_t>> {};

TEST_P(EncodedLength, UpperCaseHexThatRoundTrips) {
  auto [length, hex_length] = GetParam();
  std::string text;
  // Bytes run from 1 to 255 and never 0, so the C string keeps its full length.
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(1 + (i * 37) % 255));
  std::string hex = enc(text);
  ASSERT_EQ(hex.size(), hex_length);
  EXPECT_TRUE(std::all_of(hex.begin(), hex.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }));
  EXPECT_EQ(enc(text), hex);  // no random element
  std::string back;
  EXPECT_EQ(dec(hex, &back), 0);
  EXPECT_EQ(back, text);
  std::string lower = hex;
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(dec(lower, &back), 0);
  EXPECT_EQ(back, text);
}

// Hex length is 16 times (length / 8 + 1): 7 gives 16, 8 gives 32, 2039 gives 4080.
INSTANTIATE_TEST_SUITE_P(Lengths, EncodedLength,
                         testing::Values(std::pair<size_t, size_t>{1, 16},
                                         std::pair<size_t, size_t>{7, 16},
                                         std::pair<size_t, size_t>{8, 32},
                                         std::pair<size_t, size_t>{15, 32},
                                         std::pair<size_t, size_t>{2039, 4080}));

TEST(KeyEncoding, EncodeRefusals) {
  char out[32] = "untouched";
  EXPECT_EQ(zoEncKey(nullptr, out, 31), -1);
  EXPECT_EQ(zoEncKey("", out, 31), -1);
  // abc needs 16 digits, so a limit of 15 returns -3 rather than -1.
  EXPECT_EQ(zoEncKey("abc", out, 15), -3);
  EXPECT_STREQ(out, "untouched");
  // Beyond the working buffer: refused, nothing written.
  std::string long_text(2040, 'k');
  std::vector<char> big(8192, 'u');
  big.back() = '\0';
  // 2039 bytes still encode (see EncodedLength); 2040 are refused even though 8191 characters
  // would hold their 4096 digits.
  EXPECT_EQ(zoEncKey(long_text.c_str(), big.data(), 8191), -1);
  EXPECT_EQ(big[0], 'u');
}

TEST(KeyEncoding, NullOutputIsRefused) {
  EXPECT_EQ(zoEncKey("abc", nullptr, 16), -1);
  EXPECT_EQ(zoDecKey(enc("abc").c_str(), nullptr, 16), -1);
}

TEST(KeyEncoding, LimitIsCharactersWithoutTheNul) {
  char out[18];
  std::fill(std::begin(out), std::end(out), '#');
  EXPECT_EQ(zoEncKey("abc", out, 16), 0);
  EXPECT_EQ(std::string(out), enc("abc"));
  // A limit of 16 writes 16 digits and the nul at out[16], and nothing past that.
  EXPECT_EQ(out[16], '\0');
  EXPECT_EQ(out[17], '#');

  std::string text;
  // abcdef decodes to six characters: a limit of 5 is refused and leaves the five '#' in place.
  EXPECT_EQ(dec(enc("abcdef"), &text, 5), -1);
  EXPECT_EQ(text, std::string(5, '#'));
  EXPECT_EQ(dec(enc("abcdef"), &text, 6), 0);
  EXPECT_EQ(text, "abcdef");
  char one[1] = {'z'};
  EXPECT_EQ(zoDecKey(enc("abc").c_str(), one, -1), -1);
  EXPECT_EQ(one[0], 'z');
}

TEST(KeyEncoding, OddLastCharacterIsIgnored) {
  std::string hex = enc("password"), text;
  EXPECT_EQ(dec(hex + "7", &text), 0);
  EXPECT_EQ(text, "password");
  // Two extra characters make a ninth byte, so the length is no longer a multiple of 8.
  EXPECT_EQ(dec(hex + "77", &text), -1);
  // One character alone: nothing to decode, output left as it was.
  EXPECT_EQ(dec("A", &text, 4), 0);
  EXPECT_EQ(text, "####");
}

TEST(KeyEncoding, BlocksAreIndependent) {
  std::string a = enc("sharedXXone"), b = enc("sharedXXtwo, longer");
  EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a.substr(16), b.substr(16, a.size() - 16));
}

class DecodeRefusal : public testing::TestWithParam<std::string> {};

TEST_P(DecodeRefusal, ReturnsFailureAndWritesNothing) {
  std::string text;
  EXPECT_EQ(dec(GetParam(), &text, 64), -1);
  EXPECT_EQ(text, std::string(64, '#'));
}

std::string with_pair(std::string hex, size_t at, const char *pair) {
  hex[at] = pair[0];
  hex[at + 1] = pair[1];
  return hex;
}

// Each text must return -1 and leave all 64 '#': wrong lengths, a last block whose final byte is
// no count, and non-hex pairs at the fifth digit and in the last pair.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeRefusal,
    testing::Values("", "0123456789ABCDEF01",        // not a multiple of 8 bytes
                    enc("abc").substr(0, 8),         // cut short
                    enc("abcdefgh").substr(0, 16),   // a text block as the last: count 0x68
                    with_pair(enc("abc"), 4, "G0"),  // not hex digits
                    with_pair(enc("abc"), 4, " A"), with_pair(enc("abc"), 4, "-1"),
                    with_pair(enc("abc"), 4, "0x"), with_pair(enc("abc"), 14, "+F")));

// ECB lets whole blocks of one text be stacked in front of another's last
// block: that reaches the largest accepted hex text (8192 characters).
TEST(KeyEncoding, HexTextLimit) {
  std::string block = enc("AAAAAAAA").substr(0, 16), hex;
  // 511 blocks of 16 digits plus the 16 of enc("x") make exactly 8192; decoded, that is 511 × 8 =
  // 4088 A's and then x.
  for (int i = 0; i < 511; ++i) hex += block;
  hex += enc("x");
  ASSERT_EQ(hex.size(), 8192u);
  std::string text;
  ASSERT_EQ(dec(hex, &text), 0);
  EXPECT_EQ(text, std::string(4088, 'A') + "x");
  // A single extra character is otherwise ignored, so this refusal comes from the length alone.
  EXPECT_EQ(dec(hex + "0", &text, 64), -1);  // 8193: beyond the working buffer
  EXPECT_EQ(text, std::string(64, '#'));
}

TEST(KeyEncoding, ConcurrentCallsShareOneKeySchedule) {
  std::vector<std::string> texts, expected;
  for (int i = 0; i < 64; ++i) {
    texts.push_back("secret-" + std::to_string(i * 7919) +
                    std::string(static_cast<size_t>(i), 'z'));
    expected.push_back(enc(texts.back()));
  }
  std::vector<int> failures(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      char hex[4096], back[2048];
      for (int round = 0; round < 300; ++round) {
        // Thread t takes text (round * 8 + t) % 64, so the threads work on different texts at the
        // same time; the expected results come from the main thread beforehand, and each thread
        // counts its failures in its own slot.
        const std::string &text = texts[static_cast<size_t>((round * 8 + t) % 64)];
        const std::string &want = expected[static_cast<size_t>((round * 8 + t) % 64)];
        if (zoEncKey(text.c_str(), hex, sizeof hex - 1) != 0 || want != hex) ++failures[t];
        if (zoDecKey(hex, back, sizeof back - 1) != 0 || text != back) ++failures[t];
      }
    });
  for (auto &thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
