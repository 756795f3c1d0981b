/*
 * Reads a stream through a 64 KiB buffer as pieces of at most kPiece bytes, each ending after its
 * line feed or when full; LineReader layers line starts, byte-order-mark skipping and line-end
 * detection over those pieces.
 */
#include "profile/text.h"

#include <algorithm>
#include <cstring>

namespace zudiri::profile {

namespace {
constexpr size_t kBuffer = 64 * 1024;
}  // namespace

PieceReader::PieceReader(std::FILE *stream)
    : stream_(stream), buffer_(std::make_unique<char[]>(kBuffer)) {}

bool PieceReader::next(std::string_view &piece) {
  // Refills only when less than a full piece is buffered, so a piece is never cut short at the
  // buffer's end.
  if (end_ - begin_ < kPiece && !eof_) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < kBuffer && !eof_) {
      size_t got = std::fread(buffer_.get() + end_, 1, kBuffer - end_, stream_);
      end_ += got;
      if (got == 0) {
        eof_ = true;
        failed_ = std::ferror(stream_) != 0;
      }
    }
  }
  if (begin_ == end_) return false;
  size_t take = std::min(kPiece, end_ - begin_);
  const char *start = buffer_.get() + begin_;
  const void *lf = std::memchr(start, '\n', take);
  if (lf != nullptr) take = static_cast<size_t>(static_cast<const char *>(lf) - start) + 1;
  piece = std::string_view(start, take);
  begin_ += take;
  return true;
}

bool LineReader::next(std::string_view &piece) {
  if (!reader_.next(piece)) return false;
  starts_line_ = ended_;
  ended_ = !piece.empty() && piece.back() == '\n';
  text_ = starts_line_ ? as_text(piece) : std::string_view();
  if (first_ && text_.starts_with(kByteOrderMark)) text_.remove_prefix(kByteOrderMark.size());
  first_ = false;
  // The first line end decides: a CR split from its LF by a full piece still gives "\r\n".
  if (line_end_.empty() && ended_)
    line_end_ =
        (piece.size() >= 2 && piece[piece.size() - 2] == '\r') || (piece.size() == 1 && last_cr_)
            ? "\r\n"
            : "\n";
  last_cr_ = !piece.empty() && piece.back() == '\r';
  return true;
}

}  // namespace zudiri::profile
