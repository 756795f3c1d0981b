#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

namespace {

// The byte the rewrite lock takes: far beyond any profile's data and away
// from the range that named locks and log writers share at the start.
constexpr off_t kRewriteByte = static_cast<off_t>(1) << 62;

constexpr int kFirstPauseMs = 1;
constexpr int kLongestPauseMs = 50;

// Opens without waiting, so a FIFO without a writer does not block the open,
// and answers EINVAL for anything that is not a regular file. An existing
// file is looked at before it is opened: opening a device or a FIFO can
// already act (wake a FIFO's reader, rewind a tape), so only a regular file
// is opened, and through the very file looked at.
int open_regular(const char *path, int flags, int *descriptor) noexcept {
  if ((flags & O_CREAT) == 0) {
    int found = ::open(path, O_PATH | O_CLOEXEC);
    if (found < 0) return fail();
    struct stat st;
    int error = ::fstat(found, &st) != 0 ? fail() : S_ISREG(st.st_mode) ? 0 : EINVAL;
    int fd = -1;
    if (error == 0) {
      char again[32];
      std::snprintf(again, sizeof again, "/proc/self/fd/%d", found);
      fd = ::open(again, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      // Without /proc the name is opened again below and checked as before.
      if (fd < 0 && errno != ENOENT) error = fail();
    }
    ::close(found);
    if (error != 0) return fail_with(error);
    if (fd >= 0) {
      *descriptor = fd;
      return 0;
    }
  }
  int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISREG(st.st_mode) ? fail() : EINVAL;
    ::close(fd);
    return fail_with(error);
  }
  *descriptor = fd;
  return 0;
}

bool same_file(int descriptor, const char *path) noexcept {
  struct stat held;
  struct stat named;
  return ::fstat(descriptor, &held) == 0 && ::stat(path, &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

int open_regular_for_reading(const char *path, std::FILE **stream) noexcept {
  *stream = nullptr;
  int fd = -1;
  if (int rc = open_regular(path, O_RDONLY, &fd); rc != 0) return rc;
  std::FILE *f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    int error = fail();
    ::close(fd);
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
    int fd = -1;
    bool made = false;
    int rc = open_regular(path, O_RDWR, &fd);
    if (rc == ENOENT && create) {
      // Without O_EXCL, so that the kernel follows a dangling link under
      // its own rules. A file found empty here counts as made: a writer
      // that filled it would have put a new file in its place.
      rc = open_regular(path, O_RDWR | O_CREAT, &fd);
      struct stat st;
      made = rc == 0 && ::fstat(fd, &st) == 0 && st.st_size == 0;
    }
    if (rc != 0) return rc;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = kRewriteByte;
    range.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) {
      // A rewrite that ran while this one waited put a new file in the
      // old one's place: lock that one instead.
      if (same_file(fd, path)) {
        *handle = fd;
        *created = made;
        return 0;
      }
      ::close(fd);
      continue;
    }
    int error = fail();
    ::close(fd);
    if (error != EAGAIN && error != EACCES && error != EINTR) return fail_with(error);
    if (std::chrono::steady_clock::now() >= deadline) return fail_with(ETIMEDOUT);
    sleep_ms(pause);
    pause = pause * 2 > kLongestPauseMs ? kLongestPauseMs : pause * 2;
  }
}

void unlock_rewrite(intptr_t handle) noexcept {
  if (handle >= 0) ::close(static_cast<int>(handle));  // closing drops the lock
}

}  // namespace zudiri::sys
