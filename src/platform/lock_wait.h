// Waiting for a busy lock: short pauses at first, growing to 10 ms, so a
// lock let go during the wait is taken within milliseconds of its release
// rather than at the next whole second, and never past the caller's budget.
// A lock attempt is one system call: a hundred a second cost nothing.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "sys/sys.h"

namespace zudiri {

// Calls `attempt` (0 when the lock was taken, otherwise -1 with errno set)
// until it succeeds, fails for a cause other than a busy lock (EACCES), or
// `budget_ms` has passed; one last attempt is made at the deadline. Returns
// the last attempt's result with its errno.
inline constexpr int kLongestPauseMs = 10;

template <typename Attempt>
int wait_for_lock(int64_t budget_ms, Attempt attempt) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(budget_ms);
  int pause_ms = 1;
  for (;;) {
    if (attempt() == 0) return 0;
    if (errno != EACCES) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) return -1;
    sys::sleep_ms(static_cast<int>(std::min<int64_t>(pause_ms, left.count())));
    pause_ms = std::min(pause_ms * 2, kLongestPauseMs);
  }
}

}  // namespace zudiri
