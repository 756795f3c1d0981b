// Streams and their files: opening, sizes, modes and in-kernel copies.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/internal.h"

namespace zudiri::sys {

namespace {

// Errors that mean "this pair of files cannot be copied in the kernel",
// as opposed to a failing disk or a full one.
bool unsupported(int error) noexcept {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EBADF;
}

// Data moves in chunks, and the disk starts writing each chunk while the
// next one is copied, so the sync that ends a copy has little left to wait.
constexpr size_t kChunk = 16u * 1024 * 1024;

}  // namespace

int stream_descriptor(std::FILE *stream) noexcept {
  if (stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  return ::fileno(stream);
}

int descriptor_size(int descriptor, int64_t *size) noexcept {
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return fail();
  *size = static_cast<int64_t>(st.st_size);
  return 0;
}

int open_stream(const char *path, const char *mode, std::FILE **stream) noexcept {
  *stream = nullptr;
  // The C library's "e" flag opens with O_CLOEXEC; it goes right after the
  // access letter, before any ",ccs=" the mode may end with.
  char flags[32];
  size_t length = std::strlen(mode);
  if (length == 0 || length + 2 > sizeof flags) return fail_with(EINVAL);
  flags[0] = mode[0];
  flags[1] = 'e';
  std::memcpy(flags + 2, mode + 1, length);  // the rest and its NUL
  std::FILE *f = std::fopen(path, flags);
  if (f == nullptr) return fail();
  *stream = f;
  return 0;
}

int copy_mode(std::FILE *stream, unsigned *mode) noexcept {
  int descriptor = stream != nullptr ? ::fileno(stream) : -1;
  if (descriptor < 0) return fail_with(EBADF);
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return fail();
  *mode = st.st_mode & 0777u & ~creation_mask();
  return 0;
}

unsigned creation_mask() noexcept {
  // The kernel tells the mask without it being set: setting it, even back
  // at once, would hand any file another thread creates meanwhile the
  // wrong mask, a private file readable by others.
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[4096];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0) {
      std::string_view status(text, static_cast<size_t>(n));
      size_t at = status.find("\nUmask:");
      if (at != std::string_view::npos) {
        unsigned mask = 0;
        std::string_view rest = status.substr(at + 7);
        while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' '))
          rest.remove_prefix(1);
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), mask, 8);
        if (error == std::errc() && end != rest.data()) return mask & 0777u;
      }
    }
  }
  // Kernels before 4.7 do not tell: then only setting it reads it.
  mode_t mask = ::umask(077);
  ::umask(mask);
  return static_cast<unsigned>(mask) & 0777u;
}

int move_file_data(int from, int to, int64_t *moved) noexcept {
  *moved = 0;
  struct stat in;
  struct stat out;
  if (::fstat(from, &in) != 0 || ::fstat(to, &out) != 0) return fail();
  // Files of /proc and the like report size 0 and yield nothing in the
  // kernel path although a read finds data.
  if (!S_ISREG(in.st_mode) || !S_ISREG(out.st_mode) || in.st_size == 0) {
    errno = ENOTSUP;
    return ENOTSUP;
  }
  off_t base = ::lseek(to, 0, SEEK_CUR);
  if (base < 0) base = 0;
  bool use_sendfile = false;
  for (;;) {
    ssize_t n = use_sendfile ? ::sendfile(to, from, nullptr, kChunk)
                             : ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
    if (n > 0) {
      ::sync_file_range(to, base + *moved, n, SYNC_FILE_RANGE_WRITE);
      *moved += n;
      continue;
    }
    if (n == 0) return 0;
    int error = fail();
    if (error == EINTR) continue;
    if (*moved == 0 && unsupported(error)) {
      if (!use_sendfile) {
        use_sendfile = true;
        continue;
      }
      errno = ENOTSUP;
      return ENOTSUP;
    }
    errno = error;
    return error;
  }
}

}  // namespace zudiri::sys
