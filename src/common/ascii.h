// ASCII-only letter case and blanks: names, keys, host names and trimmed
// text compare the same way in every subsystem, whatever the C locale.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zudiri {

inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What trimming takes off either end: blanks and control characters.
inline bool trimmed_byte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x01 && byte <= 0x20) || byte == 0x7F;
}

inline constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// The eight bytes of `word` with ASCII capitals made small, all at once:
// a byte gets 0x20 where it lies in 'A'..'Z' (bytes above 0x7F never do).
inline uint64_t fold_word(uint64_t word) {
  const uint64_t low7 = word & (0x7F * kEveryByte);
  const uint64_t from_a = low7 + (0x80 - 'A') * kEveryByte;
  const uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  const uint64_t upper = from_a & ~past_z & ~word & (0x80 * kEveryByte);
  return word | (upper >> 2);
}

// Up to eight bytes of `text` from `at`, zero-padded.
inline uint64_t word_at(std::string_view text, size_t at) {
  uint64_t word = 0;
  const size_t left = text.size() - at;
  if (left >= 8) {
    std::memcpy(&word, text.data() + at, 8);
    return word;
  }
  // Byte by byte: a memcpy of a variable length is a call.
  for (size_t i = 0; i < left; ++i)
    word |= static_cast<uint64_t>(static_cast<unsigned char>(text[at + i])) << (8 * i);
  return word;
}

// Equality ignoring the case of the ASCII letters only, eight bytes a step.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t at = 0; at < a.size(); at += 8)
    if (fold_word(word_at(a, at)) != fold_word(word_at(b, at))) return false;
  return true;
}

}  // namespace zudiri
