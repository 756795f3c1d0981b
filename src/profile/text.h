// Reading and comparing profile text: the pieces a line is read in, the
// trimming of keys and values, and the ASCII-only case folding of names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace zudiri::profile {

// A line is read in pieces of at most this many bytes; a piece ends after
// its line feed or when it is full, so a longer line gives several pieces.
inline constexpr size_t kPiece = 255;

// Yields the pieces of a stream, raw (line ends untranslated).
class PieceReader {
 public:
  explicit PieceReader(std::FILE *stream);
  // The next piece, valid until the next call; false at the end or on a
  // read error (failed() tells them apart).
  bool next(std::string_view &piece);
  bool failed() const { return failed_; }

 private:
  std::FILE *stream_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

// What a C string of a piece would hold: its bytes up to any NUL.
inline std::string_view as_text(std::string_view piece) {
  auto nul = piece.find('\0');
  return nul == std::string_view::npos ? piece : piece.substr(0, nul);
}

inline bool removable(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x01 && byte <= 0x20) || byte == 0x7F;
}

// Blanks and control characters off both ends, as zoTrimString trims.
inline std::string_view trim(std::string_view text) {
  while (!text.empty() && removable(text.front())) text.remove_prefix(1);
  while (!text.empty() && removable(text.back())) text.remove_suffix(1);
  return text;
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

// Equality ignoring the case of the ASCII letters only.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t at = 0; at < a.size(); at += 8)
    if (fold_word(word_at(a, at)) != fold_word(word_at(b, at))) return false;
  return true;
}

// The UTF-8 byte-order mark some editors put first: readers skip it, and a
// rewrite keeps it.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that a profile reads back as they were written, in lines
// that fit a piece with their CR LF: anything else could split a line or
// start a section, and is refused.
inline bool writable_section(std::string_view name) {
  return name.size() + 4 <= kPiece && !has_line_break(name) &&
         name.find(']') == std::string_view::npos;
}

inline bool writable_entry(std::string_view key, std::string_view value) {
  if (key.size() + value.size() + 3 > kPiece || has_line_break(key) || has_line_break(value))
    return false;
  if (key.find('=') != std::string_view::npos) return false;
  return key.empty() || (key.front() != ';' && key.front() != '#' && key.front() != '[');
}

// What a header names: the text after its '[' up to the ']', or up to the
// line end where the ']' is missing.
inline std::string_view header_name(std::string_view header) {
  std::string_view name = header.substr(1);
  return name.substr(0, name.find_first_of("]\r\n"));
}

}  // namespace zudiri::profile
