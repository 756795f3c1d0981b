// Profile files on Windows: read through handles that share everything, and
// the rewrite lock, taken by a handle opened for writing.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <new>
#include <vector>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

namespace {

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

// The milliseconds until `deadline`, rounded up: a wait never ends early.
int ms_left(std::chrono::steady_clock::time_point deadline) noexcept {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// The key of the file open on `h`: a hash of its final path (links
// resolved, letters in one case, as the file system compares them), so
// writers through a link and through the real path meet, and a rewrite,
// which puts a new file under the same name, keeps the key.
int path_key(HANDLE h, uint64_t *key) noexcept {
  std::vector<wchar_t> path;
  try {
    path.resize(32768);
  } catch (...) {
    return fail_with(ENOMEM);
  }
  DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED);
  if (n == 0) return fail_last();
  if (n >= path.size()) return fail_with(ENAMETOOLONG);
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (DWORD i = 0; i < n; ++i) {
    hash = (hash ^ static_cast<uint16_t>(std::towupper(path[i]))) * 1099511628211ULL;
  }
  *key = hash;
  return 0;
}

// The key of the file `path` names now (EAGAIN when it names none).
int key_of(const char *path, uint64_t *key) noexcept {
  HANDLE named = ::CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return fail_with(EAGAIN);
  int rc = path_key(named, key);
  ::CloseHandle(named);
  return rc;
}

// The rewrite lock of one file: a named mutex of the file's key, which
// threads and processes alike wait for, in turn, and which a writer that
// dies gives up. Every rewrite puts a new file in place; a name that
// followed the file itself would send every waiter to a new mutex after
// each rewrite, where they would race afresh and one could starve.
struct RewriteLock {
  uint64_t key = 0;
  HANDLE mutex = nullptr;
  bool owned = false;

  ~RewriteLock() {
    if (mutex == nullptr) return;
    if (owned) ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
};

// A mutex lets its owner in again; the locks this thread holds must keep it
// out as they keep out everyone else.
thread_local std::vector<RewriteLock *> held_locks;

bool held_by_this_thread(const RewriteLock &lock) noexcept {
  for (const RewriteLock *held : held_locks)
    if (held->key == lock.key) return true;
  return false;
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
  int pause = 1;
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
    if (rc == EBUSY && ms_left(deadline) > 0) {
      // Another process holds the file without sharing it: busy, not refused.
      sleep_ms(std::min(pause, ms_left(deadline)));
      pause = std::min(pause * 2, kLongestPauseMs);
      continue;
    }
    if (rc != 0) return rc;
    std::unique_ptr<RewriteLock> lock(new (std::nothrow) RewriteLock);
    int error = lock == nullptr ? fail_with(ENOMEM) : path_key(h, &lock->key);
    // No handle may stay open: the system refuses to move a new file over
    // one that is open.
    ::CloseHandle(h);
    if (error != 0) return fail_with(error);
    if (held_by_this_thread(*lock)) {
      // As a second descriptor of the same file would on POSIX systems.
      while (int left = ms_left(deadline)) sleep_ms(left);
      return fail_with(ETIMEDOUT);
    }
    char name[80];
    std::snprintf(name, sizeof name, "Local\\zudiri-rewrite-%016llx",
                  static_cast<unsigned long long>(lock->key));
    lock->mutex = ::CreateMutexA(nullptr, FALSE, name);
    if (lock->mutex == nullptr) return fail_last();
    // An abandoned mutex is a writer that died: its file was never replaced.
    DWORD wait = ::WaitForSingleObject(lock->mutex, static_cast<DWORD>(ms_left(deadline)));
    if (wait == WAIT_TIMEOUT) return fail_with(ETIMEDOUT);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return fail_last();
    lock->owned = true;
    // The rewrites that ran while this one waited put new files under the
    // same name, which keep the key. Only a link turned elsewhere meanwhile
    // changes it: then the lock of the file it leads to now is taken.
    uint64_t now = 0;
    if (key_of(path, &now) == 0 && now == lock->key) {
      try {
        held_locks.push_back(lock.get());
      } catch (...) {
        return fail_with(ENOMEM);
      }
      // A file made empty here and written by another meanwhile is not new.
      if (made) {
        LARGE_INTEGER size{};
        HANDLE again = ::CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        made = again != INVALID_HANDLE_VALUE && ::GetFileSizeEx(again, &size) && size.QuadPart == 0;
        if (again != INVALID_HANDLE_VALUE) ::CloseHandle(again);
      }
      *handle = reinterpret_cast<intptr_t>(lock.release());
      *created = made;
      return 0;
    }
  }
}

void unlock_rewrite(intptr_t handle) noexcept {
  if (handle == -1) return;
  int saved = errno;
  auto *lock = reinterpret_cast<RewriteLock *>(handle);
  std::erase(held_locks, lock);
  delete lock;
  errno = saved;
}

}  // namespace zudiri::sys
