// The block cipher, table driven: S-box and P are folded into one 64-entry
// word table per box (built at compile time for each selection), the initial
// and final permutations are done by bit-group swaps. A buffer is worked in
// groups of independent blocks whose rounds interleave, so the table loads
// of one block overlap those of the others. Nothing here is process-wide and
// mutable.
#include "cipher/des.h"

#include <cstring>

namespace zudiri::des {
namespace {

// Every row of every box must be a permutation of 0..15: catches a missing
// or mistyped entry, which would otherwise be padded with zeros silently.
constexpr bool boxes_are_well_formed() {
  for (const auto &box : table::kS)
    for (int row = 0; row < 4; ++row) {
      unsigned seen = 0;
      for (int column = 0; column < 16; ++column) seen |= 1u << box[row * 16 + column];
      if (seen != 0xFFFF) return false;
    }
  return true;
}
static_assert(boxes_are_well_formed());

constexpr uint32_t permute_p(uint32_t value) {
  uint32_t result = 0;
  for (uint8_t source : table::kP) result = (result << 1) | ((value >> (32 - source)) & 1);
  return result;
}

// The entry a 6-bit group (b1 the most significant bit) selects.
template <Selection S>
constexpr int entry_index(unsigned group) {
  if constexpr (S == Selection::kStandard) {
    unsigned row = ((group >> 4) & 2) | (group & 1);
    unsigned column = (group >> 1) & 0xF;
    return static_cast<int>(row * 16 + column);
  } else {
    return static_cast<int>(group);  // 32 b1 + 16 b2 + 8 b3 + 4 b4 + 2 b5 + b6
  }
}

using SpTables = std::array<std::array<uint32_t, 64>, 8>;

template <Selection S>
constexpr SpTables build_sp() {
  SpTables sp{};
  for (int box = 0; box < 8; ++box)
    for (unsigned group = 0; group < 64; ++group) {
      uint32_t nibble = table::kS[box][entry_index<S>(group)];
      sp[box][group] = permute_p(nibble << (28 - 4 * box));
    }
  return sp;
}

template <Selection S>
inline constexpr SpTables kSp = build_sp<S>();

constexpr uint32_t rotr(uint32_t value, int n) { return (value >> n) | (value << ((32 - n) & 31)); }

// Swaps the bit groups `mask` of `b` with those of `a` shifted down by `n`.
constexpr void swap_bits(uint32_t &a, uint32_t &b, int n, uint32_t mask) {
  uint32_t t = ((a >> n) ^ b) & mask;
  b ^= t;
  a ^= t << n;
}

constexpr void initial_permutation(uint32_t &left, uint32_t &right) {
  swap_bits(left, right, 4, 0x0F0F0F0F);
  swap_bits(left, right, 16, 0x0000FFFF);
  swap_bits(right, left, 2, 0x33333333);
  swap_bits(right, left, 8, 0x00FF00FF);
  swap_bits(left, right, 1, 0x55555555);
}

// Each swap is its own inverse, so the final permutation is the same steps
// in reverse order.
constexpr void final_permutation(uint32_t &left, uint32_t &right) {
  swap_bits(left, right, 1, 0x55555555);
  swap_bits(right, left, 8, 0x00FF00FF);
  swap_bits(right, left, 2, 0x33333333);
  swap_bits(left, right, 16, 0x0000FFFF);
  swap_bits(left, right, 4, 0x0F0F0F0F);
}

constexpr uint64_t permute_by_table(uint64_t value, const uint8_t *positions) {
  uint64_t result = 0;
  for (int i = 0; i < 64; ++i) result = (result << 1) | ((value >> (64 - positions[i])) & 1);
  return result;
}

// The swap sequences are exactly IP and its inverse: a permutation is fixed
// by where it sends each single bit.
constexpr bool permutations_match_tables() {
  for (int bit = 0; bit < 64; ++bit) {
    uint64_t x = uint64_t{1} << bit;
    uint32_t l = static_cast<uint32_t>(x >> 32), r = static_cast<uint32_t>(x);
    initial_permutation(l, r);
    if (((uint64_t{l} << 32) | r) != permute_by_table(x, table::kIp)) return false;
    l = static_cast<uint32_t>(x >> 32), r = static_cast<uint32_t>(x);
    final_permutation(l, r);
    if (((uint64_t{l} << 32) | r) != permute_by_table(x, table::kFp)) return false;
  }
  return true;
}
static_assert(permutations_match_tables());

uint32_t load_be(const uint8_t *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void store_be(uint32_t v, uint8_t *p) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// E groups j = 0..7 of R are rotr(R, 27 - 4j) & 0x3F. Rotating R right by 3
// puts groups 7, 5, 3, 1 (0-based 6, 4, 2, 0) in bytes 0..3; rotating it left
// by 1 puts groups 8, 6, 4, 2 there. One XOR each applies the round key.
template <Selection S>
inline uint32_t round_function(uint32_t right, uint32_t key_even, uint32_t key_odd) {
  const SpTables &sp = kSp<S>;
  uint32_t t = rotr(right, 3) ^ key_even;
  uint32_t u = rotr(right, 31) ^ key_odd;
  return sp[6][t & 0x3F] | sp[4][(t >> 8) & 0x3F] | sp[2][(t >> 16) & 0x3F] |
         sp[0][(t >> 24) & 0x3F] | sp[7][u & 0x3F] | sp[5][(u >> 8) & 0x3F] |
         sp[3][(u >> 16) & 0x3F] | sp[1][(u >> 24) & 0x3F];
}

// `N` independent blocks of 8 bytes from `in` to `out` (which may be `in`).
template <Selection S, int N>
inline void crypt_blocks(const KeySchedule &ks, const uint8_t *in, uint8_t *out, int mode) {
  uint32_t left[N], right[N];
  for (int j = 0; j < N; ++j) {
    left[j] = load_be(in + 8 * j);
    right[j] = load_be(in + 8 * j + 4);
    initial_permutation(left[j], right[j]);
  }
  const bool decipher = mode == kDecipher;
  for (int step = 0; step < 16; step += 2) {
    const int first = decipher ? 15 - step : step;
    const int second = decipher ? first - 1 : first + 1;
    for (int j = 0; j < N; ++j)
      left[j] ^= round_function<S>(right[j], ks.even[first], ks.odd[first]);
    for (int j = 0; j < N; ++j)
      right[j] ^= round_function<S>(left[j], ks.even[second], ks.odd[second]);
  }
  // The rounds alternate halves instead of exchanging them, so `left` holds
  // L16 and `right` R16; the final exchange is just the order R16, L16.
  for (int j = 0; j < N; ++j) {
    final_permutation(right[j], left[j]);
    store_be(right[j], out + 8 * j);
    store_be(left[j], out + 8 * j + 4);
  }
}

template <Selection S>
inline void crypt_block_inline(const KeySchedule &ks, const uint8_t in[8], uint8_t out[8],
                               int mode) {
  crypt_blocks<S, 1>(ks, in, out, mode);
}

// Every whole block of `size` bytes (a multiple of 8) in place.
void crypt_all(const KeySchedule &ks, uint8_t *data, int32_t size, int mode) {
  constexpr int kGroup = 4;
  int32_t at = 0;
  for (; size - at >= 8 * kGroup; at += 8 * kGroup)
    crypt_blocks<Selection::kLibrary, kGroup>(ks, data + at, data + at, mode);
  for (; at < size; at += 8) crypt_blocks<Selection::kLibrary, 1>(ks, data + at, data + at, mode);
}

}  // namespace

KeySchedule make_schedule(const uint8_t key[8]) noexcept {
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
  uint32_t c = 0, d = 0;  // 28-bit halves
  for (int i = 0; i < 28; ++i) {
    c = (c << 1) | static_cast<uint32_t>((k >> (64 - table::kPc1[i])) & 1);
    d = (d << 1) | static_cast<uint32_t>((k >> (64 - table::kPc1[i + 28])) & 1);
  }
  KeySchedule ks{};
  for (int round = 0; round < 16; ++round) {
    int n = table::kRotations[round];
    c = ((c << n) | (c >> (28 - n))) & 0x0FFFFFFF;
    d = ((d << n) | (d >> (28 - n))) & 0x0FFFFFFF;
    uint64_t cd = (uint64_t{c} << 28) | d;
    uint64_t subkey = 0;  // 48 bits, bit 1 the most significant
    for (uint8_t source : table::kPc2) subkey = (subkey << 1) | ((cd >> (56 - source)) & 1);
    uint32_t even = 0, odd = 0;
    for (int group = 0; group < 8; ++group) {
      auto six = static_cast<uint32_t>((subkey >> (42 - 6 * group)) & 0x3F);
      int shift = 24 - 8 * (group / 2);
      if (group % 2 == 0)
        even |= six << shift;
      else
        odd |= six << shift;
    }
    ks.even[round] = even;
    ks.odd[round] = odd;
  }
  return ks;
}

template <Selection S>
void crypt_block(const KeySchedule &schedule, const uint8_t in[8], uint8_t out[8],
                 int mode) noexcept {
  crypt_block_inline<S>(schedule, in, out, mode);
}

template void crypt_block<Selection::kStandard>(const KeySchedule &, const uint8_t *, uint8_t *,
                                                int) noexcept;
template void crypt_block<Selection::kLibrary>(const KeySchedule &, const uint8_t *, uint8_t *,
                                               int) noexcept;

int32_t crypt_buffer(uint8_t *input, int32_t length, const KeySchedule &ks, int mode,
                     uint8_t *output, int32_t *output_length) noexcept {
  if (length < 0) return -1;
  if (mode != kDecipher) {
    if (length > INT32_MAX - 8) return -1;
    const int32_t padded = padded_length(length);
    if (length > 0) std::memmove(output, input, static_cast<size_t>(length));
    std::memset(output + length, 0, static_cast<size_t>(padded - length - 1));
    output[padded - 1] = static_cast<uint8_t>(length % 8);
    crypt_all(ks, output, padded, kEncipher);
    *output_length = padded;
    return 0;
  }
  if (length == 0 || length % 8 != 0) return -1;
  crypt_all(ks, input, length, kDecipher);
  auto count = static_cast<int8_t>(input[length - 1]);
  if (count < 0 || count > 7) return -1;
  const int32_t plain = length - 8 + count;
  if (plain > 0) std::memmove(output, input, static_cast<size_t>(plain));
  *output_length = plain;
  return 0;
}

int32_t crypt_buffer(uint8_t *input, int32_t length, const uint8_t key[8], int mode,
                     uint8_t *output, int32_t *output_length) noexcept {
  if (length < 0) return -1;
  return crypt_buffer(input, length, make_schedule(key), mode, output, output_length);
}

}  // namespace zudiri::des
