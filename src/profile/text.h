// Reading and comparing profile text: the pieces a line is read in, the
// trimming of keys and values, and the ASCII-only case folding of names.
#pragma once

#include <cstdio>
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

inline char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equality ignoring the case of the ASCII letters only.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace zudiri::profile
