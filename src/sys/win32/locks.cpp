// Range locks on named files on Windows: the kernel's byte-range locks,
// which keep out every other handle, in this process or another.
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

int open_read_write(const char *path, int *descriptor) noexcept {
  int fd = ::_open(path, _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return fail();
  *descriptor = fd;
  return 0;
}

int close_descriptor(int descriptor) noexcept { return ::_close(descriptor) == 0 ? 0 : fail(); }

int lock_range(int descriptor, int64_t length) noexcept {
  HANDLE h = os_handle(descriptor);
  if (h == INVALID_HANDLE_VALUE) return fail_with(EBADF);
  int64_t at = ::_lseeki64(descriptor, 0, SEEK_CUR);
  if (at < 0) return fail();
  if (::LockFile(h, static_cast<DWORD>(at), static_cast<DWORD>(at >> 32),
                 static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)))
    return 0;
  return fail_last();  // a range another holder has: EACCES, as fcntl says
}

int unlock_range(int descriptor, int64_t length) noexcept {
  HANDLE h = os_handle(descriptor);
  if (h == INVALID_HANDLE_VALUE) return fail_with(EBADF);
  int64_t at = ::_lseeki64(descriptor, 0, SEEK_CUR);
  if (at < 0) return fail();
  if (::UnlockFile(h, static_cast<DWORD>(at), static_cast<DWORD>(at >> 32),
                   static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)))
    return 0;
  DWORD error = ::GetLastError();
  if (error == ERROR_NOT_LOCKED) return fail_with(EACCES);
  return fail_win32(error);
}

}  // namespace zudiri::sys
