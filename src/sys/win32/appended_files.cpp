// Log files on Windows: appended through the runtime's descriptors.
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

int open_for_append(const char *path, int *descriptor) noexcept {
  // Read access, where the caller has it, lets the writer see which line
  // end the file uses.
  int fd = ::_open(path, _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
  if (fd < 0 && errno == EACCES)
    fd = ::_open(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
  if (fd < 0) return fail();
  // A device or a pipe is no log: only a file on a disk is written.
  if (::GetFileType(os_handle(fd)) != FILE_TYPE_DISK) {
    ::_close(fd);
    return fail_with(EINVAL);
  }
  *descriptor = fd;
  return 0;
}

long read_start(int descriptor, char *buffer, size_t size) noexcept {
  HANDLE h = os_handle(descriptor);
  OVERLAPPED at{};  // offset 0; the descriptor's own position is not moved
  DWORD got = 0;
  if (!::ReadFile(h, buffer, static_cast<DWORD>(size), &got, &at)) {
    DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    fail_win32(error);
    return -1;
  }
  return static_cast<long>(got);
}

int empty_descriptor(int descriptor) noexcept {
  return ::_chsize_s(descriptor, 0) == 0 ? 0 : fail();
}

int write_all(int descriptor, const void *data, size_t size) noexcept {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    int n = ::_write(descriptor, p, chunk);
    if (n < 0) return fail();
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace zudiri::sys
