#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/sys.h"
#include "sys/unix/failure.h"

namespace zudiri::sys {

int create_exclusive(const char *path, std::FILE **stream) noexcept {
  *stream = nullptr;
  int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail();
  std::FILE *f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    int e = fail();
    ::close(fd);
    ::unlink(path);
    errno = e;
    return e;
  }
  *stream = f;
  return 0;
}

int sync_stream(std::FILE *stream) noexcept {
  if (std::fflush(stream) != 0) return fail();
  if (::fsync(::fileno(stream)) != 0) return fail();
  return 0;
}

int file_mode(const char *path, unsigned *mode) noexcept {
  struct stat st;
  if (::stat(path, &st) != 0) return fail();
  *mode = st.st_mode & 07777;
  return 0;
}

int set_stream_mode(std::FILE *stream, unsigned mode) noexcept {
  if (::fchmod(::fileno(stream), static_cast<mode_t>(mode)) != 0) return fail();
  return 0;
}

unsigned default_file_mode() noexcept {
  // umask can only be read by setting it; the process is expected not to
  // change it concurrently (the C library's own functions race the same way).
  mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

int replace_file(const char *from, const char *to) noexcept {
  if (::rename(from, to) != 0) return fail();
  return 0;
}

int sync_parent_directory(const char *path) noexcept {
  const char *slash = std::strrchr(path, '/');
  char dir[4096];
  if (slash == nullptr) {
    std::strcpy(dir, ".");
  } else if (slash == path) {
    std::strcpy(dir, "/");
  } else {
    size_t length = static_cast<size_t>(slash - path);
    if (length >= sizeof dir) return ENAMETOOLONG;
    std::memcpy(dir, path, length);
    dir[length] = '\0';
  }
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail();
  int rc = ::fsync(fd) == 0 ? 0 : fail();
  ::close(fd);
  return rc;
}

int remove_file(const char *path) noexcept {
  if (::unlink(path) != 0) return fail();
  return 0;
}

}  // namespace zudiri::sys
