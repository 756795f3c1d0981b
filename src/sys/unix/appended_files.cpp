#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

int open_for_append(const char *path, int *descriptor) noexcept {
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  *descriptor = fd;
  return 0;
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
