// Every rewrite of a profile, by the file functions or by the object, goes
// through here: the path is resolved once, the lock taken beside the file,
// the file read through the descriptor that was opened under the lock, and
// the new text renamed over it only while the name still leads to it.
#include "profile/rewrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "common/stream.h"
#include "file/replacement.h"
#include "profile/rewrite_wait.h"
#include "sys/sys.h"

namespace zudiri::profile {

namespace {

std::atomic<int> rewrite_wait_ms{kRewriteWaitMs};

// A run of NULs at least this long is skipped rather than written.
constexpr size_t kHole = 4096;

bool all_zero(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == std::string_view::npos;
}

}  // namespace

void set_rewrite_wait(int milliseconds) noexcept { rewrite_wait_ms.store(milliseconds); }

std::string_view platform_line_end() noexcept {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

std::string_view line_end_of(std::string_view text) noexcept {
  auto lf = text.find('\n');
  if (lf == std::string_view::npos) return platform_line_end();
  return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

void RewriteOutput::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (all_zero(bytes)) {
    zeros_ += bytes.size();
    return;
  }
  flush_zeros();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
}

void RewriteOutput::flush_zeros() {
  if (zeros_ > 0 && zeros_ < kHole) {
    static const char kZeros[kHole] = {};
    if (std::fwrite(kZeros, 1, zeros_, stream_) != zeros_) failed_ = true;
    zeros_ = 0;
  }
  // In steps a 32-bit long can say.
  for (constexpr size_t kStep = 1u << 30; zeros_ > 0;) {
    size_t step = zeros_ < kStep ? zeros_ : kStep;
    if (std::fseek(stream_, static_cast<long>(step), SEEK_CUR) != 0) failed_ = true;
    zeros_ -= step;
  }
}

bool RewriteOutput::finish() {
  if (zeros_ >= kHole) {
    // A hole at the end needs one byte written after it to count.
    zeros_ -= 1;
    flush_zeros();
    if (std::fputc('\0', stream_) == EOF) failed_ = true;
  } else {
    flush_zeros();
  }
  return !failed_;
}

namespace {

int rewrite_once(const char *path, bool create, const StreamEdit &edit, bool &made) {
  FileReplacement replacement;
  if (replacement.begin(path) != 0) return -1;
  if (replacement.lock(rewrite_wait_ms.load()) != 0) return -1;
  if (!replacement.target_exists() && !create) {
    errno = ENOENT;
    return -1;
  }
  replacement.remove_stale_work_files();
  UniqueFile in;
  if (replacement.target_exists()) {
    in.reset(replacement.read_target());
    if (!in) return -1;
  }
  RewriteOutput out(replacement.stream());
  int rc = edit(in.get(), out);
  if (rc == -2) return -2;
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  if (in && std::ferror(in.get())) return -1;
  // Closed before the rename: Windows will not replace a file held open.
  in.reset();
  if (!out.finish()) return -1;
  made = !replacement.target_exists();
  return replacement.commit() == 0 ? 0 : -1;
}

}  // namespace

int rewrite_stream(const char *path, bool create, const StreamEdit &edit) noexcept try {
  // Where the lock cannot cover a file that does not exist yet, two writers
  // may both set out to make it; the one that loses starts again.
  for (int attempt = 0;; ++attempt) {
    bool made = false;
    int rc = rewrite_once(path, create, edit, made);
    if (rc != -1 || !made || errno != EEXIST || attempt == 10) return rc;
  }
} catch (...) {
  errno = ENOMEM;
  return -1;
}

int rewrite_whole(const char *path, bool create, const WholeEdit &edit) noexcept {
  return rewrite_stream(path, create, [&](std::FILE *in, RewriteOutput &out) -> int {
    std::string current;
    if (in != nullptr) {
      char buffer[65536];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        current.append(buffer, got);
      if (std::ferror(in)) return errno != 0 ? errno : EIO;
    }
    std::string text;
    int rc = edit(current, in != nullptr, text);
    if (rc != 0) return rc;
    out.write(text);
    return 0;
  });
}

}  // namespace zudiri::profile
