#include <winsock2.h>  // also brings <windows.h>, which must follow it

#include <cerrno>
#include <cstring>

#include "sys/sys.h"
#include "sys/win32/failure.h"

namespace zudiri::sys {

int fail_win32(unsigned long error) noexcept {
  int code;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: code = ENOENT; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: code = EBUSY; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE: code = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: code = EEXIST; break;
    case ERROR_DIR_NOT_EMPTY: code = ENOTEMPTY; break;
    case ERROR_DIRECTORY: code = ENOTDIR; break;
    case ERROR_INVALID_HANDLE: code = EBADF; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: code = ENOMEM; break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: code = ENAMETOOLONG; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: code = ENOSPC; break;
    case ERROR_NOT_SAME_DEVICE: code = EXDEV; break;
    case ERROR_TOO_MANY_OPEN_FILES: code = EMFILE; break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: code = EINVAL; break;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: code = ENOSYS; break;
    default: code = EIO; break;
  }
  errno = code;
  return code;
}

int fail_last() noexcept { return fail_win32(::GetLastError()); }

bool error_text(int code, char *buffer, size_t size) noexcept {
  if (buffer == nullptr || size == 0) return false;
  // The runtime answers every unknown number with the same text.
  if (code <= 0 || code >= 43 || code == 15 || code == 26 || code == 35 || code == 37) return false;
  const char *text = std::strerror(code);
  if (text == nullptr) return false;
  std::strncpy(buffer, text, size - 1);
  buffer[size - 1] = '\0';
  return true;
}

int socket_error() noexcept { return ::WSAGetLastError(); }

}  // namespace zudiri::sys
