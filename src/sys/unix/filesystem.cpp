/*
 * Wraps POSIX file-system calls with errno-style results: status queries, directory creation and
 * removal, a rename that never replaces its target, and directory streams read by name. Most
 * functions answer 0 or a nonzero error code. A DirectoryStream owns its DIR, and with it the
 * descriptor, from open_directory until close_directory. Removal by name and reading go through
 * the `calls` table, so a test can substitute failing versions. read_directory and close_directory
 * leave errno as the caller had it unless the read itself failed.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/calls.h"

namespace zudiri::sys {

namespace {

int status_of(int rc, const struct stat &st, FileStatus *status) noexcept {
  // status_of reports only directory, symlink and size; a failed stat leaves `status` untouched.
  if (rc != 0) return fail();
  status->directory = S_ISDIR(st.st_mode);
  status->symlink = S_ISLNK(st.st_mode);
  status->size = static_cast<int64_t>(st.st_size);
  return 0;
}

}  // namespace

int file_status(const char *path, FileStatus *status) noexcept {
  struct stat st;
  // Because stat follows a final symbolic link, `symlink` can only come out true through
  // link_status.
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
  // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST; only EINVAL, ENOSYS
  // or EOPNOTSUPP, meaning the flag is unsupported, fall through to the fallbacks.
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail();
  // The file system cannot rename without replacing: a hard link fails on
  // an existing target, so link and unlink never replace either.
  if (::link(from, to) == 0) {
    if (::unlink(from) == 0) return 0;
    // If unlinking the source fails, the new link is removed so the file keeps a single name, and
    // the unlink error is returned.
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

struct DirectoryStream {
  DIR *dir;
};

int open_directory(const char *path, bool follow_link, DirectoryStream **stream) noexcept {
  *stream = nullptr;
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  int fd = ::open(path, flags);
  if (fd < 0) return fail();
  DIR *dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int e = fail();
    ::close(fd);
    errno = e;
    return e;
  }
  auto *s = new (std::nothrow) DirectoryStream{dir};
  if (s == nullptr) {
    ::closedir(dir);
    errno = ENOMEM;
    return ENOMEM;
  }
  *stream = s;
  return 0;
}

int remove_file_at(DirectoryStream *parent, const char *name) noexcept {
  return calls.unlinkat(::dirfd(parent->dir), name, 0) == 0 ? 0 : fail();
}

const char *read_directory(DirectoryStream *stream, EntryKind *kind) noexcept {
  int saved = errno;
  errno = 0;
  struct dirent *entry = calls.readdir(stream->dir);
  if (entry == nullptr) {
    if (errno == 0) errno = saved;  // the end, not a failure
    return nullptr;
  }
  errno = saved;
  switch (entry->d_type) {
    case DT_DIR: *kind = EntryKind::directory; break;
    case DT_LNK: *kind = EntryKind::link; break;
    case DT_UNKNOWN: *kind = EntryKind::unknown; break;
    default: *kind = EntryKind::other; break;
  }
  return entry->d_name;
}

void close_directory(DirectoryStream *stream) noexcept {
  if (stream == nullptr) return;
  int saved = errno;
  ::closedir(stream->dir);
  delete stream;
  errno = saved;
}

}  // namespace zudiri::sys
