// The system calls whose failures the Linux seam must survive, reached
// through one table so that a test can put a failing stand-in in place of
// any of them (and put the original back afterwards). Only src/sys/unix
// calls through the table; everything else keeps calling the seam.
#pragma once

#include <dirent.h>
#include <sys/types.h>

namespace zudiri::sys {

struct SystemCalls {
  int (*fsync)(int fd);
  int (*renameat)(int from_dir, const char *from, int to_dir, const char *to);
  int (*renameat2)(int from_dir, const char *from, int to_dir, const char *to, unsigned flags);
  int (*linkat)(int from_dir, const char *from, int to_dir, const char *to, int flags);
  int (*unlinkat)(int dir, const char *name, int flags);
  int (*openat)(int dir, const char *name, int flags, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  struct dirent *(*readdir)(DIR *dir);
};

// The table in use; `original_calls` keeps the system's own entries.
extern SystemCalls calls;
extern const SystemCalls original_calls;

}  // namespace zudiri::sys
