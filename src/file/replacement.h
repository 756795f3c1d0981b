// Safe replacement of a whole file: the new text goes to a work file beside
// the target, is flushed to the disk, and is renamed over the target in one
// step. A crash or a failed write at any point leaves the old file whole.
#pragma once

#include <cstdio>
#include <string>

#include "sys/sys.h"

namespace zudiri {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;
  ~FileReplacement() {
    abandon();
    sys::close_replace_target(target_);
  }

  // Opens the work file for `target`. The path is resolved once, by the
  // library: a target reached through a symbolic link is written through
  // (the link stays and the file it names is replaced, so the work file
  // goes beside that file), but a directory or link owned by a user other
  // than root and the caller never leads to what that user does not own
  // (EPERM). A dangling link (ENOENT), a directory (EISDIR) and any other
  // file that is not a regular one (EINVAL) are refused and left alone. The
  // work file is a fresh sibling with a name no one can guess. Returns 0,
  // or -1 with errno set.
  int begin(const char *target) noexcept;

  // Takes the rewrite lock of the target (waiting at most `timeout_ms`) and
  // opens the target as it stands: what read_target() reads is then what
  // commit() replaces, and commit() gives up (EAGAIN) if the name no
  // longer leads to it. Returns 0, or -1 with errno set.
  int lock(int timeout_ms) noexcept;

  // A stream on the locked target from its start, or nullptr with errno
  // set (ENOENT when there is no file yet). The caller closes it.
  std::FILE *read_target() noexcept;

  // Whether the target existed when begin() looked.
  bool target_exists() const noexcept {
    return target_ != nullptr && sys::replace_target_exists(target_);
  }

  std::FILE *stream() const noexcept { return stream_; }

  // Permission bits for a target that does not exist yet at commit (by
  // default those of any new file).
  void set_new_target_mode(unsigned mode) noexcept {
    new_target_mode_ = mode;
    has_new_target_mode_ = true;
  }

  // Gives the work file the target's owner, group and permission bits (or
  // those of a new file), flushes and syncs it, and renames it over the
  // target. With `no_replace` a target that appeared meanwhile is kept and
  // the commit fails with EEXIST. Returns 0, or -1 with errno set; on
  // failure the work file is gone and the target is as it was.
  int commit(bool no_replace = false) noexcept;

  // Removes the work files that writers of this same target (with
  // `any_target`, of any target in its directory) left when they were
  // killed: regular files of this user named in the library's own pattern
  // that no live writer holds. A file in use, of another user or of another
  // name stays. Best effort: nothing here fails or noticeably slows the
  // replacement.
  void remove_stale_work_files(bool any_target = false) noexcept;

  // Closes and removes the work file, if one is open.
  void abandon() noexcept;

 private:
  std::FILE *stream_ = nullptr;
  sys::ReplaceTarget *target_ = nullptr;
  std::string work_;
  unsigned new_target_mode_ = 0;
  bool has_new_target_mode_ = false;
};

}  // namespace zudiri
