// Files and directories by name: status, removal, creation and renaming.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/calls.h"

namespace zudiri::sys {

namespace {

int status_of(int rc, const struct stat &st, FileStatus *status) noexcept {
  if (rc != 0) return fail();
  status->directory = S_ISDIR(st.st_mode);
  status->symlink = S_ISLNK(st.st_mode);
  status->size = static_cast<int64_t>(st.st_size);
  return 0;
}

}  // namespace

int file_status(const char *path, FileStatus *status) noexcept {
  struct stat st;
  int rc = ::stat(path, &st);
  return status_of(rc, st, status);
}

int link_status(const char *path, FileStatus *status) noexcept {
  struct stat st;
  int rc = ::lstat(path, &st);
  return status_of(rc, st, status);
}

int make_directory(const char *path) noexcept { return ::mkdir(path, 0777) == 0 ? 0 : fail(); }

int remove_directory(const char *path) noexcept { return ::rmdir(path) == 0 ? 0 : fail(); }

int rename_no_replace(const char *from, const char *to) noexcept {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail();
  // The file system cannot rename without replacing: a hard link fails on
  // an existing target, so link and unlink never replace either.
  if (::link(from, to) == 0) {
    if (::unlink(from) == 0) return 0;
    int e = fail();
    ::unlink(to);
    errno = e;
    return e;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return fail();
  // Directories, or no hard links on this file system: test, then rename.
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return EEXIST;
  }
  return ::rename(from, to) == 0 ? 0 : fail();
}

int change_directory(const char *path) noexcept { return ::chdir(path) == 0 ? 0 : fail(); }

int remove_file(const char *path) noexcept { return ::unlink(path) == 0 ? 0 : fail(); }

}  // namespace zudiri::sys
