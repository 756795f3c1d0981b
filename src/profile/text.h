// Reading and comparing profile text: the pieces a line is read in, the
// trimming of keys and values, and the ASCII-only case folding of names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/ascii.h"

namespace zudiri::profile {

using zudiri::equal_ignoring_case;
using zudiri::fold_word;
using zudiri::word_at;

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

// The lines of a stream as pieces, with what readers match in each: a
// line's first piece only (the rest of a long line, which a writer of a
// long value controls, must never pass for a header or a key), up to any
// NUL, and without the byte-order mark at the start of the file.
class LineReader {
 public:
  explicit LineReader(std::FILE *stream) : reader_(stream) {}
  // The next piece, raw; false at the end or on a read error.
  bool next(std::string_view &piece);
  bool starts_line() const { return starts_line_; }
  // Whether the piece ends its line.
  bool ended() const { return ended_; }
  // What is matched: empty for the rest of a long line.
  std::string_view text() const { return text_; }
  bool failed() const { return reader_.failed(); }
  // The file's own line end as far as seen ("" before the first one).
  std::string_view line_end() const { return line_end_; }

 private:
  PieceReader reader_;
  std::string_view text_;
  std::string_view line_end_;
  bool starts_line_ = true;
  bool ended_ = true;
  bool first_ = true;
  bool last_cr_ = false;
};

// What a C string of a piece would hold: its bytes up to any NUL.
inline std::string_view as_text(std::string_view piece) {
  auto nul = piece.find('\0');
  return nul == std::string_view::npos ? piece : piece.substr(0, nul);
}

// Blanks and control characters off both ends, as zoTrimString trims.
inline std::string_view trim(std::string_view text) {
  while (!text.empty() && trimmed_byte(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed_byte(text.back())) text.remove_suffix(1);
  return text;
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
