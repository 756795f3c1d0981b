#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

namespace {

// Opens without waiting, so a FIFO without a writer does not block the open,
// and answers EINVAL for anything that is not a regular file. An existing
// file is looked at before it is opened: opening a device or a FIFO can
// already act (wake a FIFO's reader, rewind a tape), so only a regular file
// is opened, and through the very file looked at.
int open_regular(const char *path, int flags, int *descriptor) noexcept {
  if ((flags & O_CREAT) == 0) {
    int found = ::open(path, O_PATH | O_CLOEXEC);
    if (found < 0) return fail();
    struct stat st;
    int error = ::fstat(found, &st) != 0 ? fail() : S_ISREG(st.st_mode) ? 0 : EINVAL;
    int fd = -1;
    if (error == 0) {
      char again[32];
      std::snprintf(again, sizeof again, "/proc/self/fd/%d", found);
      fd = ::open(again, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      // Without /proc the name is opened again below and checked as before.
      if (fd < 0 && errno != ENOENT) error = fail();
    }
    ::close(found);
    if (error != 0) return fail_with(error);
    if (fd >= 0) {
      *descriptor = fd;
      return 0;
    }
  }
  int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISREG(st.st_mode) ? fail() : EINVAL;
    ::close(fd);
    return fail_with(error);
  }
  *descriptor = fd;
  return 0;
}

}  // namespace

int open_regular_for_reading(const char *path, std::FILE **stream) noexcept {
  *stream = nullptr;
  int fd = -1;
  if (int rc = open_regular(path, O_RDONLY, &fd); rc != 0) return rc;
  std::FILE *f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    int error = fail();
    ::close(fd);
    return fail_with(error);
  }
  *stream = f;
  return 0;
}

}  // namespace zudiri::sys
