// The one translation of Windows and WinSock error codes to errno values,
// and the runtime's texts for them.
#include <winsock2.h>  // also brings <windows.h>, which must follow it

#include <cerrno>
#include <cstring>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

// Any code not listed becomes EIO; ERROR_HANDLE_EOF, for instance, yields EIO.
int translate_error(unsigned long error) noexcept {
  int code;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    // Missing files, folders, drives and network shares all read as ENOENT.
    case ERROR_BAD_NET_NAME: code = ENOENT; break;
    // Another process has the file open without sharing it: busy, and
    // worth waiting for.
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: code = EBUSY; break;
    // Another holder has a byte range locked: what fcntl answers for it.
    case ERROR_LOCK_VIOLATION: code = EACCES; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    // Refusals by permission, a write-protected medium or a failed create all read as EACCES.
    case ERROR_CANNOT_MAKE: code = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: code = EEXIST; break;
    case ERROR_DIR_NOT_EMPTY: code = ENOTEMPTY; break;
    case ERROR_DIRECTORY: code = ENOTDIR; break;
    case ERROR_INVALID_HANDLE: code = EBADF; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: code = ENOMEM; break;
    case ERROR_FILENAME_EXCED_RANGE:
    // An over-long name and a too-small buffer both read as ENAMETOOLONG.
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
    // From here the WinSock codes map mostly to the errno of the same name.
    case WSAEINTR: code = EINTR; break;
    case WSAEBADF: code = EBADF; break;
    case WSAEACCES: code = EACCES; break;
    case WSAEFAULT: code = EFAULT; break;
    case WSAEINVAL: code = EINVAL; break;
    case WSAEMFILE: code = EMFILE; break;
    case WSAEWOULDBLOCK: code = EWOULDBLOCK; break;
    case WSAEINPROGRESS: code = EINPROGRESS; break;
    case WSAEALREADY: code = EALREADY; break;
    case WSAENOTSOCK: code = ENOTSOCK; break;
    case WSAEMSGSIZE: code = EMSGSIZE; break;
    case WSAEAFNOSUPPORT: code = EAFNOSUPPORT; break;
    case WSAEADDRINUSE: code = EADDRINUSE; break;
    case WSAEADDRNOTAVAIL: code = EADDRNOTAVAIL; break;
    case WSAENETDOWN: code = ENETDOWN; break;
    case WSAENETUNREACH: code = ENETUNREACH; break;
    case WSAECONNABORTED: code = ECONNABORTED; break;
    case WSAECONNRESET: code = ECONNRESET; break;
    case WSAENOBUFS: code = ENOBUFS; break;
    case WSAEISCONN: code = EISCONN; break;
    case WSAENOTCONN: code = ENOTCONN; break;
    case WSAETIMEDOUT: code = ETIMEDOUT; break;
    case WSAECONNREFUSED: code = ECONNREFUSED; break;
    case WSAEHOSTUNREACH: code = EHOSTUNREACH; break;
    case WSAHOST_NOT_FOUND:
    // A resolver that finds no host, or no address for it, reports ENOENT; a transient resolver
    // failure reports EAGAIN.
    case WSANO_DATA: code = ENOENT; break;
    case WSATRY_AGAIN: code = EAGAIN; break;
    case WSANOTINITIALISED:
    // WinSock not started, or its subsystem not ready, counts as the network being down.
    case WSASYSNOTREADY: code = ENETDOWN; break;
    default: code = EIO; break;
  }
  return code;
}

// Translates the code and sets errno in one step, returning the same value.
int fail_win32(unsigned long error) noexcept { return fail_with(translate_error(error)); }

// GetLastError has to be read before any other API call on this thread overwrites it.
int fail_last() noexcept { return fail_win32(::GetLastError()); }

// Returns false for a null or empty buffer and for numbers outside the runtime's known list, so
// the caller can supply its own text.
bool error_text(int code, char *buffer, size_t size) noexcept {
  if (buffer == nullptr || size == 0) return false;
  // The runtime answers every unknown number with the same text.
  if (code <= 0 || code >= 43 || code == 15 || code == 26 || code == 35 || code == 37) return false;
  const char *text = std::strerror(code);
  if (text == nullptr) return false;
  // Copies at most size - 1 characters and always terminates, so a 4-byte buffer holds the first 3
  // characters of the text.
  std::strncpy(buffer, text, size - 1);
  buffer[size - 1] = '\0';
  return true;
}

}  // namespace zudiri::sys
