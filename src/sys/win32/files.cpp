// Files and directories by name on Windows, paths in the system code page
// (the A functions).
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sys/sys.h"
#include "sys/win32/calls.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

void *os_handle(int descriptor) noexcept {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

int remove_file(const char *path) noexcept {
  if (calls.DeleteFileA(path)) return 0;
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    // A directory, a link to one, or a read-only file. A directory link goes
    // as a link, never through it; a directory answers as POSIX does.
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return fail_with(EISDIR);
      return calls.RemoveDirectoryA(path) ? 0 : fail_last();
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
  return calls.RemoveDirectoryA(path) ? 0 : fail_last();
}

int rename_no_replace(const char *from, const char *to) noexcept {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target.
  return calls.MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) ? 0 : fail_last();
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

}  // namespace zudiri::sys
