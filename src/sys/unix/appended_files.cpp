#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/safe_path.h"

namespace zudiri::sys {

namespace {

int kind_error(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return fail_with(S_ISDIR(mode) ? EISDIR : EINVAL);
}

// One try at the file the safe walk found: EAGAIN when it was swapped or
// made by another writer between the walk and the open.
int open_found(const SafePath &where, int *descriptor) {
  // Opening a device can act on it, and a FIFO can block: never opened.
  if (where.exists) {
    if (int rc = kind_error(where.status.st_mode)) return rc;
  }
  // Read access, where the caller has it, lets the writer see which line
  // end the file uses.
  int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!where.exists) flags |= O_CREAT | O_EXCL;
  int fd = ::openat(where.directory, where.name.c_str(), flags, 0666);
  if (fd < 0 && errno == EACCES) {
    flags = (flags & ~O_RDWR) | O_WRONLY;
    fd = ::openat(where.directory, where.name.c_str(), flags, 0666);
  }
  if (fd < 0) return errno == EEXIST || errno == ENOENT ? EAGAIN : fail();
  struct stat st;
  int rc = ::fstat(fd, &st) != 0 ? fail() : kind_error(st.st_mode);
  if (rc == 0 && where.exists &&
      (st.st_dev != where.status.st_dev || st.st_ino != where.status.st_ino))
    rc = EAGAIN;
  int status = rc == 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (rc == 0 && (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) rc = fail();
  if (rc != 0) {
    ::close(fd);
    return fail_with(rc);
  }
  *descriptor = fd;
  return 0;
}

}  // namespace

// Only what the walk judged safe is opened, so a link another user planted
// can never lead a privileged writer to append to (or empty) a file it must
// not touch.
int open_for_append(const char *path, int *descriptor) noexcept {
  for (int attempt = 0;; ++attempt) {
    SafePath where;
    if (int rc = resolve_safely(path, &where)) return rc;
    int rc = open_found(where, descriptor);
    if (rc != EAGAIN || attempt == 2) return rc == 0 ? 0 : fail_with(rc);
  }
}

long read_start(int descriptor, char *buffer, size_t size) noexcept {
  for (;;) {
    ssize_t n = ::pread(descriptor, buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

int empty_descriptor(int descriptor) noexcept {
  return ::ftruncate(descriptor, 0) == 0 ? 0 : fail();
}

int write_all(int descriptor, const void *data, size_t size) noexcept {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = ::write(descriptor, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace zudiri::sys
