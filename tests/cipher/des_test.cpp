/*
 * Tests the DES block and buffer functions against published vectors and a slow bit-by-bit model
 * built from the same tables. The model takes either the standard or the library's box selection,
 * so it checks the fast block function for both. The buffer tests then pin the padding format,
 * where the last block ends with the count of text bytes it holds, that each block is enciphered
 * alone, and which lengths and final counts deciphering refuses.
 */
#include "cipher/des.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using zudiri::des::KeySchedule;
using zudiri::des::Selection;
using Block = std::array<uint8_t, 8>;

// Reads 16 hex digits as 8 bytes, two digits at a time, so "13" becomes 0x13; std::stoul throws on
// a pair with no hex digit.
Block from_hex(const std::string &hex) {
  Block block{};
  for (size_t i = 0; i < 8; ++i)
    block[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return block;
}

// Builds a fresh key schedule on each call and runs one block with selection S in the given mode.
template <Selection S>
Block crypt(const Block &key, const Block &in, int mode) {
  Block out{};
  KeySchedule ks = zudiri::des::make_schedule(key.data());
  zudiri::des::crypt_block<S>(ks, in.data(), out.data(), mode);
  return out;
}

// A plain bit-by-bit model written from the tables, independent of the fast
// block function's rotations and combined tables.
uint64_t permute(uint64_t value, const uint8_t *positions, int count, int width) {
  // Positions count from 1 at the most significant of width bits, and the picked bits are packed
  // from the top down; with width 64, position 1 picks bit 63.
  uint64_t result = 0;
  for (int i = 0; i < count; ++i) result = (result << 1) | ((value >> (width - positions[i])) & 1);
  return result;
}

uint64_t model(uint64_t key, uint64_t block, bool decipher, bool standard_selection) {
  namespace t = zudiri::des::table;
  // The 56 bits kept by the first key permutation split into two 28-bit halves; each half is
  // rotated left by the round's count, and the second permutation takes 48 bits of the joined
  // halves as that round's subkey.
  uint64_t cd = permute(key, t::kPc1, 56, 64);
  uint64_t c = cd >> 28, d = cd & 0x0FFFFFFF;
  uint64_t subkeys[16];
  for (int i = 0; i < 16; ++i) {
    for (int r = 0; r < t::kRotations[i]; ++r) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    subkeys[i] = permute((c << 28) | d, t::kPc2, 48, 56);
  }
  uint64_t lr = permute(block, t::kIp, 64, 64);
  uint64_t l = lr >> 32, r = lr & 0xFFFFFFFF;
  for (int i = 0; i < 16; ++i) {
    // Deciphering runs the same rounds with the subkeys in reverse order.
    uint64_t x = permute(r, t::kE, 48, 32) ^ subkeys[decipher ? 15 - i : i];
    uint64_t s = 0;
    for (int box = 0; box < 8; ++box) {
      // Box 0 takes the top six of the 48 bits (47 down to 42), box 7 the lowest six.
      unsigned g = static_cast<unsigned>((x >> (42 - 6 * box)) & 0x3F);
      unsigned b1 = g >> 5 & 1, b2 = g >> 4 & 1, b6 = g & 1, middle4 = g >> 1 & 0xF;
      // The standard selection takes the row from the first and last bits and the column from the
      // middle four. The library's takes the row from the first two bits and the column from the
      // low four, which makes the index g itself. For g = 33 (100001) the standard index is 48 and
      // the library's is 33.
      unsigned index =
          standard_selection ? (2 * b1 + b6) * 16 + middle4 : (2 * b1 + b2) * 16 + (g & 0xF);
      s = (s << 4) | t::kS[box][index];
    }
    uint64_t f = permute(s, t::kP, 32, 32);
    uint64_t next = l ^ f;
    l = r;
    r = next;
  }
  // After the last round the halves go out swapped, R before L, through the final permutation.
  return permute((r << 32) | l, t::kFp, 64, 64);
}

// The first byte is read as the highest, matching the model's bit positions.
uint64_t to_word(const Block &b) {
  uint64_t v = 0;
  for (uint8_t byte : b) v = (v << 8) | byte;
  return v;
}

struct Vector {
  const char *key;
  const char *plain;
  const char *cipher;
};

class StandardDes : public testing::TestWithParam<Vector> {};

// With the standard selection in place the block function is plain DES.
TEST_P(StandardDes, ReproducesPublishedVector) {
  Block key = from_hex(GetParam().key), plain = from_hex(GetParam().plain);
  Block cipher = from_hex(GetParam().cipher);
  // Each vector is checked three ways: enciphering, deciphering back, and the model with the
  // standard selection.
  EXPECT_EQ(crypt<Selection::kStandard>(key, plain, zudiri::des::kEncipher), cipher);
  EXPECT_EQ(crypt<Selection::kStandard>(key, cipher, zudiri::des::kDecipher), plain);
  EXPECT_EQ(model(to_word(key), to_word(plain), false, true), to_word(cipher));
  // The library's selection gives a different cipher.
  EXPECT_NE(crypt<Selection::kLibrary>(key, plain, zudiri::des::kEncipher), cipher);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, StandardDes,
    testing::Values(Vector{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
                    Vector{"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
                    Vector{"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
                    Vector{"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
                    Vector{"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
                    Vector{"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
                    Vector{"3000000000000000", "1000000000000001", "958E6E627A05557B"},
                    Vector{"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"}));

TEST(LibraryDes, MatchesModelAndDecipherInverts) {
  // A fixed seed keeps the 2000 keys and blocks the same on every run.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 2000; ++i) {
    uint64_t k = random(), p = random();
    Block key{}, plain{};
    // Each word is spread into bytes with the highest first, so to_word(key) equals k and the
    // model sees the same key and block.
    for (int b = 0; b < 8; ++b) {
      key[b] = static_cast<uint8_t>(k >> (56 - 8 * b));
      plain[b] = static_cast<uint8_t>(p >> (56 - 8 * b));
    }
    Block cipher = crypt<Selection::kLibrary>(key, plain, zudiri::des::kEncipher);
    ASSERT_EQ(to_word(cipher), model(k, p, false, false)) << i;
    ASSERT_EQ(crypt<Selection::kLibrary>(key, cipher, zudiri::des::kDecipher), plain) << i;
    // Any mode other than decipher enciphers.
    ASSERT_EQ(crypt<Selection::kLibrary>(key, plain, 7), cipher);
  }
}

TEST(LibraryDes, ParityBitsOfTheKeyAreIgnored) {
  Block key = from_hex("133457799BBCDFF1"), flipped = key;
  // The lowest bit of every key byte is flipped, and the cipher must stay the same.
  for (auto &byte : flipped) byte ^= 1;
  Block plain = from_hex("0123456789ABCDEF");
  EXPECT_EQ(crypt<Selection::kLibrary>(key, plain, 1),
            crypt<Selection::kLibrary>(flipped, plain, 1));
}

TEST(LibraryDes, InPlaceBlock) {
  Block key = from_hex("0123456789ABCDEF"), block = from_hex("4E6F772069732074");
  Block expected = crypt<Selection::kLibrary>(key, block, 1);
  KeySchedule ks = zudiri::des::make_schedule(key.data());
  // Input and output are the same bytes, and the result must match the run with separate buffers.
  zudiri::des::crypt_block<Selection::kLibrary>(ks, block.data(), block.data(), 1);
  EXPECT_EQ(block, expected);
}

// One key serves every buffer test, so encipher and decipher below agree.
const Block kKey = from_hex("A1B2C3D4E5F60718");

std::vector<uint8_t> encipher(const std::string &text) {
  std::vector<uint8_t> in(text.begin(), text.end());
  // Output is sized by padded_length, and length starts at -5 so the check below shows
  // crypt_buffer set it; mode 1 enciphers.
  std::vector<uint8_t> out(zudiri::des::padded_length(static_cast<int32_t>(text.size())));
  int32_t length = -5;
  EXPECT_EQ(zudiri::des::crypt_buffer(in.data(), static_cast<int32_t>(in.size()), kKey.data(), 1,
                                      out.data(), &length),
            0);
  EXPECT_EQ(length, static_cast<int32_t>(out.size()));
  return out;
}

int32_t decipher(std::vector<uint8_t> cipher, std::string *plain) {
  // One spare byte of output; plain is assigned only on success, up to the length the call
  // reports, and mode 2 deciphers.
  std::vector<uint8_t> out(cipher.size() + 1);
  int32_t length = -5;
  int32_t result = zudiri::des::crypt_buffer(cipher.data(), static_cast<int32_t>(cipher.size()),
                                             kKey.data(), 2, out.data(), &length);
  if (result == 0) plain->assign(out.begin(), out.begin() + length);
  return result;
}

class Padding : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Padding, PadsToNextMultipleAndRoundTrips) {
  // Each pair is a text length and its enciphered length, and a whole multiple of 8 still gains a
  // full block: 0 gives 8, 8 gives 16, 2039 gives 2040.
  auto [length, padded] = GetParam();
  std::string text(static_cast<size_t>(length), 'q');
  std::vector<uint8_t> cipher = encipher(text);
  ASSERT_EQ(static_cast<int>(cipher.size()), padded);
  // The last block deciphers to zeros then the count of text bytes in it.
  Block last{};
  std::memcpy(last.data(), cipher.data() + padded - 8, 8);
  Block tail = crypt<Selection::kLibrary>(kKey, last, 2);
  // For length 9 the last block holds one q, six zero bytes and the count 1.
  EXPECT_EQ(tail[7], length % 8);
  for (int i = length % 8; i < 7; ++i) EXPECT_EQ(tail[i], 0);
  std::string plain = "unchanged";
  EXPECT_EQ(decipher(cipher, &plain), 0);
  EXPECT_EQ(plain, text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Padding,
                         testing::Values(std::pair{0, 8}, std::pair{1, 8}, std::pair{7, 8},
                                         std::pair{8, 16}, std::pair{9, 16},
                                         std::pair{2039, 2040}));

TEST(Buffer, BlocksAreIndependent) {
  std::vector<uint8_t> a = encipher("12345678first"), b = encipher("12345678second!");
  // The same first eight bytes give the same first cipher block, so no block depends on another.
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8, b.begin()));
  EXPECT_FALSE(std::equal(a.begin() + 8, a.end(), b.begin() + 8));
}

// Blocks are worked several at a time: each must still be the block cipher's
// own output, whichever group (or the single blocks after the groups) it is in.
TEST(Buffer, EveryBlockIsTheBlockCiphersOutput) {
  // These lengths pad to 24, 32, 40, 64, 72 and 104 bytes, and the text characters stay between
  // '!' and 'z'.
  for (int length : {23, 24, 31, 32, 33, 63, 64, 100}) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('!' + (i * 37) % 90);
    std::vector<uint8_t> cipher = encipher(text);
    // Rebuilds the padded plain text the way enciphering lays it out: the text, zero bytes, then
    // length % 8 as the last byte.
    std::vector<uint8_t> padded(cipher.size(), 0);
    std::memcpy(padded.data(), text.data(), text.size());
    padded.back() = static_cast<uint8_t>(length % 8);
    for (size_t at = 0; at < cipher.size(); at += 8) {
      Block plain{}, got{};
      std::memcpy(plain.data(), padded.data() + at, 8);
      std::memcpy(got.data(), cipher.data() + at, 8);
      EXPECT_EQ(got, crypt<Selection::kLibrary>(kKey, plain, 1)) << length << " at " << at;
    }
    std::string back;
    EXPECT_EQ(decipher(cipher, &back), 0);
    EXPECT_EQ(back, text);
  }
}

TEST(Buffer, DecipherRefusesBadLengths) {
  std::string plain;
  // Twelve bytes is not a multiple of 8, and an empty cipher has no final block to hold a count;
  // negative lengths are refused in either mode.
  EXPECT_EQ(decipher(std::vector<uint8_t>(12), &plain), -1);
  EXPECT_EQ(decipher(std::vector<uint8_t>(), &plain), -1);
  uint8_t byte = 0;
  int32_t length = 0;
  EXPECT_EQ(zudiri::des::crypt_buffer(&byte, -8, kKey.data(), 2, &byte, &length), -1);
  EXPECT_EQ(zudiri::des::crypt_buffer(&byte, -1, kKey.data(), 1, &byte, &length), -1);
}

class FinalCount : public testing::TestWithParam<std::pair<uint8_t, int32_t>> {};

// The last deciphered byte is the count of text bytes in the final block.
TEST_P(FinalCount, AcceptsZeroToSevenOnly) {
  auto [count, result] = GetParam();
  // The seven letters are followed by the count under test: a count of 0 keeps none of them, 7
  // keeps all of them.
  Block last{'a', 'b', 'c', 'd', 'e', 'f', 'g', count};
  Block cipher = crypt<Selection::kLibrary>(kKey, last, 1);
  std::string plain;
  EXPECT_EQ(decipher(std::vector<uint8_t>(cipher.begin(), cipher.end()), &plain), result);
  if (result == 0) {
    EXPECT_EQ(plain, std::string("abcdefg", count));
  }
}

// 0 and 7 are the accepted edges; 8 is the first count refused, and 0x80 and 0xFF are refused as
// well.
INSTANTIATE_TEST_SUITE_P(Counts, FinalCount,
                         testing::Values(std::pair<uint8_t, int32_t>{0, 0},
                                         std::pair<uint8_t, int32_t>{7, 0},
                                         std::pair<uint8_t, int32_t>{8, -1},
                                         std::pair<uint8_t, int32_t>{0x80, -1},
                                         std::pair<uint8_t, int32_t>{0xFF, -1}));

}  // namespace
