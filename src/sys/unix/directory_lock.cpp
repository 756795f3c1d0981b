#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sys/sys.h"

namespace zudiri::sys {

int lock_directory_of(const char *path, intptr_t *handle) noexcept {
  *handle = -1;
  try {
    std::string dir(path);
    auto slash = dir.find_last_of('/');
    if (slash == std::string::npos) {
      dir = ".";
    } else if (slash == 0) {
      dir = "/";
    } else {
      dir.resize(slash);
    }
    // Each call opens its own description, so threads of one process
    // exclude each other as separate processes do.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno != 0 ? errno : EIO;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return e;
    }
    *handle = fd;
    return 0;
  } catch (...) {
    errno = ENOMEM;
    return ENOMEM;
  }
}

void unlock_directory(intptr_t handle) noexcept {
  if (handle >= 0) ::close(static_cast<int>(handle));  // closing drops the lock
}

}  // namespace zudiri::sys
