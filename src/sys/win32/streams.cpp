// Streams and their files on Windows: the runtime's descriptors over the
// kernel's files.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

int stream_descriptor(std::FILE *stream) noexcept {
  int fd = stream != nullptr ? ::_fileno(stream) : -1;
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  return fd;
}

int descriptor_size(int descriptor, int64_t *size) noexcept {
  int64_t n = ::_filelengthi64(descriptor);
  if (n < 0) return fail();
  *size = n;
  return 0;
}

// The runtime's modes know only read-only and writable; there is no
// creation mask.
int copy_mode(std::FILE *stream, unsigned *mode) noexcept {
  int descriptor = stream != nullptr ? ::_fileno(stream) : -1;
  if (descriptor < 0) return fail_with(EBADF);
  struct _stat64 st;
  if (::_fstat64(descriptor, &st) != 0) return fail();
  *mode = static_cast<unsigned>(st.st_mode) & 0777u;
  return 0;
}

int move_file_data(int, int, int64_t *moved) noexcept {
  *moved = 0;
  return fail_with(ENOTSUP);
}

int open_stream(const char *path, const char *mode, std::FILE **stream) noexcept {
  *stream = nullptr;
  errno = 0;
  std::FILE *opened = std::fopen(path, mode);
  if (opened == nullptr) {
    // msvcrt says "access denied" for a file another process holds open
    // without sharing; the seam's own translation says busy, and the open's
    // retries are for it.
    unsigned long error = _doserrno;
    if (errno == EACCES && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION))
      return fail_win32(error);
    return fail();
  }
  // Started programs must not inherit the file.
  ::SetHandleInformation(os_handle(::_fileno(opened)), HANDLE_FLAG_INHERIT, 0);
  *stream = opened;
  return 0;
}

}  // namespace zudiri::sys
