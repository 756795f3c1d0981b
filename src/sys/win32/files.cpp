// Files on Windows: the runtime's descriptors and streams over the kernel's
// files, paths in the system code page (the A functions).
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sys/sys.h"
#include "sys/win32/failure.h"

namespace zudiri::sys {

namespace {

HANDLE os_handle(int descriptor) noexcept {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

}  // namespace

unsigned creation_mask() noexcept { return 0; }

int remove_file(const char *path) noexcept {
  if (::DeleteFileA(path)) return 0;
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    // A directory, a link to one, or a read-only file. A directory link goes
    // as a link, never through it; a directory answers as POSIX does.
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return fail_with(EISDIR);
      return ::RemoveDirectoryA(path) ? 0 : fail_last();
    }
  }
  return fail_win32(error);
}

int file_status(const char *path, FileStatus *status) noexcept {
  // Follows a final link: opening the file opens its target.
  HANDLE h = ::CreateFileA(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_last();
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = ::GetFileInformationByHandle(h, &info);
  DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return fail_win32(error);
  status->directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status->symlink = false;
  status->size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return 0;
}

int link_status(const char *path, FileStatus *status) noexcept {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return fail_last();
  // A reparse point (symbolic link or junction) is reported as a link.
  status->symlink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  status->directory = !status->symlink && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status->size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return 0;
}

int make_directory(const char *path) noexcept {
  return ::CreateDirectoryA(path, nullptr) ? 0 : fail_last();
}

int remove_directory(const char *path) noexcept {
  DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail_last();
  // Never through a link: a directory link is removed as a link by the
  // caller, as on POSIX systems.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail_with(ENOTDIR);
  return ::RemoveDirectoryA(path) ? 0 : fail_last();
}

int rename_no_replace(const char *from, const char *to) noexcept {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target.
  return ::MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) ? 0 : fail_last();
}

int change_directory(const char *path) noexcept {
  // A drive letter changes the current drive too, but only when the folder
  // can be entered: a failed change leaves the process where it was.
  if (((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
      path[1] == ':') {
    // The whole current folder is kept: going back by drive alone lands on
    // whatever that drive last remembered.
    char before[MAX_PATH];
    const bool known = ::_getcwd(before, sizeof before) != nullptr;
    int drive = (path[0] | 0x20) - 'a' + 1;
    if (::_chdrive(drive) != 0) return fail();
    if (path[2] == '\0') return 0;
    if (::_chdir(path) == 0) return 0;
    const int cause = errno;
    if (known) ::_chdir(before);
    return fail_with(cause);
  }
  return ::_chdir(path) == 0 ? 0 : fail();
}

// ---- descriptors ---------------------------------------------------------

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
  DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return fail_with(EACCES);
  return fail_win32(error);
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

int descriptor_mode(int descriptor, unsigned *mode) noexcept {
  struct _stat64 st;
  if (::_fstat64(descriptor, &st) != 0) return fail();
  *mode = static_cast<unsigned>(st.st_mode) & 0777u;
  return 0;
}

int move_file_data(int, int, int64_t *moved) noexcept {
  *moved = 0;
  return fail_with(ENOTSUP);
}

// ---- appended files -------------------------------------------------------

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

namespace zudiri::sys {

int open_stream(const char *path, const char *mode, std::FILE **stream) noexcept {
  *stream = nullptr;
  errno = 0;
  std::FILE *opened = std::fopen(path, mode);
  if (opened == nullptr) {
    // msvcrt says "access denied" for a file another process holds open
    // without sharing: that is busy, and the open's retries are for it.
    unsigned long error = _doserrno;
    if (errno == EACCES && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION))
      return fail_with(EBUSY);
    return fail();
  }
  // Started programs must not inherit the file.
  ::SetHandleInformation(os_handle(::_fileno(opened)), HANDLE_FLAG_INHERIT, 0);
  *stream = opened;
  return 0;
}

}  // namespace zudiri::sys
