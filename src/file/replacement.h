// Safe replacement of a whole file: the new text goes to a work file beside
// the target, is flushed to the disk, and is renamed over the target in one
// step. A crash or a failed write at any point leaves the old file whole.
#pragma once

#include <cstdio>
#include <string>

namespace zudiri {

// The file that `path` names once symbolic links in its last component are
// followed (a dangling link gives the name it points to). Returns false
// with errno set when the links cannot be read or loop.
bool resolve_links(const char *path, std::string *resolved) noexcept;

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;
  ~FileReplacement() { abandon(); }

  // Opens the work file for `target`. A target that is a symbolic link is
  // written through: the link stays and the file it names is replaced, so
  // the work file goes beside that file. With `work_suffix` the work file
  // is that file's name plus the suffix (an old one is discarded); without
  // it a fresh unique sibling is made. Returns 0, or -1 with errno set.
  int begin(const char *target, const char *work_suffix = nullptr) noexcept;

  std::FILE *stream() const noexcept { return stream_; }

  // Permission bits for a target that does not exist yet at commit (by
  // default those of any new file).
  void set_new_target_mode(unsigned mode) noexcept {
    new_target_mode_ = mode;
    has_new_target_mode_ = true;
  }

  // Flushes and syncs the work file, gives it the target's permission bits
  // (or those of a new file), and renames it over the target. Returns 0, or
  // -1 with errno set; on failure the work file is gone and the target is
  // as it was.
  int commit() noexcept;

  // Closes and removes the work file, if one is open.
  void abandon() noexcept;

 private:
  std::FILE *stream_ = nullptr;
  std::string target_;
  std::string work_;
  unsigned new_target_mode_ = 0;
  bool has_new_target_mode_ = false;
};

}  // namespace zudiri
