// One policy for operations that fail while a file or a lock is busy: which
// failures waiting can mend, and how long and how often to try again. Every
// family retries through this header, so they cannot disagree about a cause.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "sys/sys.h"

namespace zudiri {

// The retry unit of the file functions: a time in seconds allows ten
// attempts a second, 100 ms apart.
inline constexpr int kRetryPauseMs = 100;
inline constexpr int kAttemptsPerSecond = 1000 / kRetryPauseMs;

// Failures no waiting can change: a missing name, a refused access, and the
// errors that say the request itself is wrong (a directory where a file was
// meant, a read-only file system, a name the system cannot follow, ...).
// Anything else (a sharing violation, a name still taken, a busy device, a
// full disk being cleaned) may pass, so it is tried again.
constexpr bool waiting_cannot_help(int error) noexcept {
  switch (error) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EROFS:
    case EXDEV:
    case EINVAL:
    case EFAULT: return true;
    default: return false;
  }
}

// Calls `attempt` (0 on success, else an errno value) up to `attempts`
// times, pausing kRetryPauseMs after every failure, the last one included,
// so the whole budget is spent before giving up. Stops at the first failure
// waiting cannot help. Returns 0 or the last failure, with errno set to it.
template <typename Attempt>
int retry_while_busy(int64_t attempts, Attempt attempt) {
  for (int64_t made = 0;;) {
    int error = attempt();
    if (error == 0) return 0;
    if (waiting_cannot_help(error)) return errno = error;
    sys::sleep_ms(kRetryPauseMs);
    if (++made >= attempts) return errno = error;
  }
}

// For a walk that retries entry by entry: whether the `failures`th failure
// of one entry with `error` is worth another attempt (after the pause,
// which this takes) within `attempts` for that entry.
inline bool retry_again(int error, int failures, int64_t attempts) noexcept {
  if (waiting_cannot_help(error)) return false;
  sys::sleep_ms(kRetryPauseMs);
  return failures < attempts;
}

// Waiting for a lock someone else holds: `attempt` gives 0 when the lock
// was taken, else -1 with errno set, and only `busy` (EACCES for the range
// locks) means held by another. Pauses start at 1 ms and double up to
// `longest_pause_ms`, so a lock let go during the wait is taken within
// milliseconds rather than at the next whole second, and never past the
// budget: one last attempt is made at the deadline. Returns the last
// attempt's result with its errno.
template <typename Attempt>
int wait_for_lock(int64_t budget_ms, Attempt attempt, int longest_pause_ms = 10,
                  int busy = EACCES) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(budget_ms);
  int pause_ms = 1;
  for (;;) {
    if (attempt() == 0) return 0;
    if (errno != busy) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) return -1;
    int saved = errno;
    sys::sleep_ms(static_cast<int>(std::min<int64_t>(pause_ms, left.count())));
    errno = saved;
    pause_ms = std::min(pause_ms * 2, longest_pause_ms);
  }
}

}  // namespace zudiri
