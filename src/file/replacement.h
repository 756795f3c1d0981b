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

  // Opens the work file for `target`. A target that is a symbolic link is
  // written through: the link stays and the file it names is replaced, so
  // the work file goes beside that file; the system follows the link, with
  // its own protections. A dangling link (ENOENT), a directory (EISDIR) and
  // any other file that is not a regular one (EINVAL) are refused and left
  // alone. With `work_suffix` the work file is that file's name plus the
  // suffix (an old one is discarded); without it a fresh unique sibling is
  // made. Returns 0, or -1 with errno set.
  int begin(const char *target, const char *work_suffix = nullptr) noexcept;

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

  // Removes the work files that writers of this same target left when they
  // were killed: regular files of this user named after the target in the
  // library's own pattern, whose process no longer runs. A file of a live
  // process, of this process, of another user or of another name stays.
  // Best effort: nothing here fails the replacement.
  void remove_stale_work_files() noexcept;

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
