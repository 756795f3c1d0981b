// The one way a profile file is rewritten: resolved once (links checked so
// that no other user can steer the rewrite), locked against other writers
// (not against readers), read through the descriptor that was locked, and
// replaced through a work file beside it only if its name still leads to
// the file that was read.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zudiri::profile {

// The line end a rewrite writes for new lines: what the file's first line
// end is, or the platform's own ("\n" on Linux, "\r\n" on Windows) when the
// text has none.
std::string_view line_end_of(std::string_view text) noexcept;
std::string_view platform_line_end() noexcept;

// Where a rewrite writes its new text. Long runs of NUL bytes become holes,
// so a sparse file stays sparse.
class RewriteOutput {
 public:
  explicit RewriteOutput(std::FILE *stream) : stream_(stream) {}
  void write(std::string_view bytes);
  // Writes what is still held back; false when any write failed.
  bool finish();

 private:
  void flush_zeros();
  std::FILE *stream_;
  size_t zeros_ = 0;
  bool failed_ = false;
};

// Rewrites `path` a piece at a time: `edit` reads the current file from
// `in` (nullptr when there is no file yet) and writes the new one to `out`;
// it returns as rewrite_whole's `edit` does. Memory stays bounded whatever
// the file's size.
using StreamEdit = std::function<int(std::FILE *in, RewriteOutput &out)>;
int rewrite_stream(const char *path, bool create, const StreamEdit &edit) noexcept;

// Rewrites `path` as a whole: `edit` gets the file's current bytes (empty
// and `exists` false when there is no file yet) and fills `out` with the
// new bytes. `edit` returns 0 to write `out`, -2 to leave the file as it is
// (the rewrite then returns -2), or an errno value to fail with. Returns 0,
// -2, or -1 with errno set; a missing file is created only when `create`.
using WholeEdit = std::function<int(std::string_view current, bool exists, std::string &out)>;
int rewrite_whole(const char *path, bool create, const WholeEdit &edit) noexcept;

}  // namespace zudiri::profile
