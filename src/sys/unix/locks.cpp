#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

namespace {

// Open-file-description locks: held by the open file, not the process, so a
// second descriptor of the same process is kept out like any other.
int set_range(int descriptor, short type, int64_t length) noexcept {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_CUR;
  range.l_start = 0;
  range.l_len = static_cast<off_t>(length);
  if (::fcntl(descriptor, F_OFD_SETLK, &range) == 0) return 0;
  if (errno == EAGAIN) errno = EACCES;
  return fail();
}

}  // namespace

int open_read_write(const char *path, int *descriptor) noexcept {
  int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  *descriptor = fd;
  return 0;
}

int close_descriptor(int descriptor) noexcept { return ::close(descriptor) == 0 ? 0 : fail(); }

int lock_range(int descriptor, int64_t length) noexcept {
  int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) return fail();
  // A write lock needs a writable descriptor; a read-only one can only
  // take the read lock, which still keeps out every writer's lock.
  short type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  return set_range(descriptor, type, length);
}

int unlock_range(int descriptor, int64_t length) noexcept {
  return set_range(descriptor, F_UNLCK, length);
}

}  // namespace zudiri::sys
