// Path resolution that no other user can steer: every component is opened
// by the library itself (never letting the kernel follow a link), and a
// step is refused where a directory or link owned by someone other than
// root and the caller would lead to something that owner does not own,
// since that owner could swap it for anything at any moment.
#pragma once

#include <sys/stat.h>

#include <string>

namespace zudiri::sys {

struct SafePath {
  int directory = -1;  // holds the last component; opened for reading where it can be
  std::string name;    // the last component's own name in `directory`
  bool exists = false;
  struct stat status = {};  // the last component itself when it exists

  SafePath() = default;
  SafePath(const SafePath &) = delete;
  SafePath &operator=(const SafePath &) = delete;
  ~SafePath();
};

// Resolves `path`, following symbolic links (at most 40), to the directory
// that holds its last component. A missing last component is a new name in
// that directory (a dangling link is ENOENT: it could lead anywhere). EPERM
// for an unsafe step, ELOOP for too many links, ENOTDIR, EACCES, ENOENT,
// ENAMETOOLONG as the system reports them.
int resolve_safely(const char *path, SafePath *out) noexcept;

// Whether a step from `from` (a directory or link) to `to` is unsafe: `from`
// belongs to neither root nor the caller, and `to` is not its owner's.
bool unsafe_step(const struct stat &from, const struct stat &to) noexcept;

}  // namespace zudiri::sys
