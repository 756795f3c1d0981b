// The POSIX layer: flock, gettimeofday, directory streams, kill and the
// change of the current directory, over the system seam.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "common/retry.h"
#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

namespace sys = zudiri::sys;

constexpr int64_t kLockLength = 30;
constexpr int kLockAttempts = 10;
constexpr int kLockPauseMs = 1000;

}  // namespace

struct ZoDir {
  sys::DirectoryStream *stream = nullptr;  // nullptr: an empty walk
  int32_t count = 0;
  bool ended = false;
  ZoDirent entry{};
};

extern "C" {

int32_t zoFlock(int32_t descriptor, int32_t operation) {
  bool wait;
  switch (operation) {
    case ZO_LOCK_SH:
    case ZO_LOCK_EX: wait = true; break;
    case ZO_LOCK_SH | ZO_LOCK_NB:
    case ZO_LOCK_EX | ZO_LOCK_NB: wait = false; break;
    case ZO_LOCK_UN: return sys::unlock_range(descriptor, kLockLength) == 0 ? 0 : -1;
    default: errno = EINVAL; return -1;
  }
  auto attempt = [&] { return sys::lock_range(descriptor, kLockLength) == 0 ? 0 : -1; };
  if (!wait) return attempt();
  // The budget of ten attempts one pause apart.
  if (zudiri::wait_for_lock(int64_t{kLockAttempts - 1} * kLockPauseMs, attempt) == 0) return 0;
  if (errno == EACCES) errno = EDEADLOCK;
  return -1;
}

int32_t zoGetTimeOfDay(ZoTimeval *tv, ZoTimezone *tz) {
  if (tv != nullptr) {
    int64_t seconds = 0;
    int32_t micro = 0;
    sys::time_of_day(&seconds, &micro);
    tv->tv_sec = static_cast<int32_t>(seconds);
    tv->tv_usec = micro;
  }
  if (tz != nullptr) sys::local_zone(&tz->tz_minuteswest, &tz->tz_dsttime);
  return 0;
}

ZoDir *zoOpenDir(const char *path) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return zudiri::guarded<ZoDir *>(nullptr, [&]() -> ZoDir * {
    // One trailing separator is dropped; nothing left names the root.
    std::string_view given(path);
    if (!given.empty() && (given.back() == '/' || given.back() == '\\')) given.remove_suffix(1);
    std::string directory(given.empty() ? std::string_view("/") : given);
    auto *dir = new (std::nothrow) ZoDir;
    if (dir == nullptr) {
      errno = ENOMEM;
      return nullptr;
    }
    int e = sys::open_directory(directory.c_str(), true, &dir->stream);
    if (e == ENOENT || e == ENOTDIR) {
      dir->ended = true;  // nothing there: the walk is simply empty
    } else if (e != 0) {
      delete dir;
      errno = e;
      return nullptr;
    }
    return dir;
  });
}

ZoDirent *zoReadDir(ZoDir *dir) {
  if (dir == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  if (dir->ended) return nullptr;
  sys::EntryKind kind;
  const char *name = sys::read_directory(dir->stream, &kind);
  if (name == nullptr) {
    dir->ended = true;
    return nullptr;
  }
  ++dir->count;
  ZoDirent &entry = dir->entry;
  std::memset(entry.d_name, 0, sizeof entry.d_name);
  size_t length = strnlen(name, sizeof entry.d_name - 1);
  std::memcpy(entry.d_name, name, length);
  entry.d_ino = 1;
  entry.d_off = dir->count;
  entry.d_reclen = static_cast<uint16_t>(length);
  return &entry;
}

int32_t zoCloseDir(ZoDir *dir) {
  if (dir == nullptr) return 0;
  sys::close_directory(dir->stream);
  delete dir;
  return 0;
}

int32_t zoKill(int32_t pid, int32_t signal) {
  // Callers of this POSIX-shaped call have always kept their errno across
  // it: a failure is told by the result alone.
  int saved = errno;
  int rc = sys::signal_process(pid, signal) == 0 ? 0 : -1;
  errno = saved;
  return rc;
}

int32_t zoChangeDir(const char *path) {
  if (!zudiri::usable_path(path)) return -1;
  size_t length = std::strlen(path);
  char buffer[sys::kMaxPath];
  for (size_t i = 0; i <= length; ++i) buffer[i] = path[i] == '\\' ? '/' : path[i];
  return sys::change_directory(buffer) == 0 ? 0 : -1;
}

}  // extern "C"
