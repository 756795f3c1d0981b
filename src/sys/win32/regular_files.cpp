// Profile files on Windows: opened with every kind of sharing, so a reader
// or a writer waiting for its turn never stops a rewrite from moving the new
// file into place, and the rewrite lock as a byte-range lock on a handle
// opened for writing.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>

#include "sys/sys.h"
#include "sys/win32/failure.h"

namespace zudiri::sys {

namespace {

// The byte the rewrite lock takes: far beyond any profile's data and away
// from the range that named locks and log writers share at the start.
constexpr DWORD kRewriteByteHigh = 0x40000000u;  // offset 2^62

constexpr int kFirstPauseMs = 1;
constexpr int kLongestPauseMs = 50;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` only when it is a file on a disk: EINVAL for a directory, a
// device, a pipe or a console, which are never read or written.
int open_regular(const char *path, DWORD access, DWORD disposition, HANDLE *handle) noexcept {
  HANDLE h =
      ::CreateFileA(path, access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    DWORD attributes = ::GetFileAttributesA(path);
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return fail_with(EINVAL);
    return fail_win32(error);
  }
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return fail_with(EINVAL);
  }
  *handle = h;
  return 0;
}

bool file_information(HANDLE h, BY_HANDLE_FILE_INFORMATION *info) noexcept {
  return ::GetFileInformationByHandle(h, info) != 0;
}

bool same_file(HANDLE held, const char *path) noexcept {
  HANDLE named = ::CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  bool same = file_information(held, &a) && file_information(named, &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
              a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

}  // namespace

int open_regular_for_reading(const char *path, std::FILE **stream) noexcept {
  *stream = nullptr;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (int rc = open_regular(path, GENERIC_READ, OPEN_EXISTING, &h)) return rc;
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    int error = fail();
    ::CloseHandle(h);
    return fail_with(error);
  }
  std::FILE *f = ::_fdopen(fd, "rb");
  if (f == nullptr) {
    int error = fail();
    ::_close(fd);
    return fail_with(error);
  }
  *stream = f;
  return 0;
}

int lock_for_rewrite(const char *path, bool create, int timeout_ms, intptr_t *handle,
                     bool *created) noexcept {
  *handle = -1;
  *created = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int pause = kFirstPauseMs;
  for (;;) {
    // Opening for writing is what keeps those who may only read the file
    // from ever holding this lock.
    HANDLE h = INVALID_HANDLE_VALUE;
    bool made = false;
    int rc = open_regular(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, &h);
    if (rc == ENOENT && create) {
      // A file found empty here counts as made: a writer that filled it
      // would have put a new file in its place.
      rc = open_regular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, &h);
      LARGE_INTEGER size;
      made = rc == 0 && ::GetFileSizeEx(h, &size) && size.QuadPart == 0;
    }
    if (rc != 0) return rc;
    // The lock belongs to this handle: every other handle, in this process
    // or another, waits for it.
    OVERLAPPED at{};
    at.OffsetHigh = kRewriteByteHigh;
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      // A rewrite that ran while this one waited put a new file in the old
      // one's place: lock that one instead.
      if (same_file(h, path)) {
        *handle = reinterpret_cast<intptr_t>(h);
        *created = made;
        return 0;
      }
      ::CloseHandle(h);
      continue;
    }
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return fail_win32(error);
    if (std::chrono::steady_clock::now() >= deadline) return fail_with(ETIMEDOUT);
    sleep_ms(pause);
    pause = pause * 2 > kLongestPauseMs ? kLongestPauseMs : pause * 2;
  }
}

void unlock_rewrite(intptr_t handle) noexcept {
  if (handle == -1) return;
  int saved = errno;
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  OVERLAPPED at{};
  at.OffsetHigh = kRewriteByteHigh;
  ::UnlockFileEx(h, 0, 1, 0, &at);
  ::CloseHandle(h);
  errno = saved;
}

}  // namespace zudiri::sys
