// The clock, the local zone and pauses.
#include <time.h>

#include <cerrno>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

// Nanoseconds are truncated to microseconds: 1,999,999 ns gives 1999.
void time_of_day(int64_t *seconds, int32_t *microseconds) noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<int64_t>(now.tv_sec);
  *microseconds = static_cast<int32_t>(now.tv_nsec / 1000);
}

// tzset runs first so that `timezone` and `daylight` follow the current TZ; daylight is folded to
// 0 or 1.
void local_zone(int32_t *seconds_west, int32_t *daylight) noexcept {
  ::tzset();
  *seconds_west = static_cast<int32_t>(::timezone);
  *daylight = ::daylight != 0 ? 1 : 0;
}

int local_time(int64_t seconds, std::tm *out) noexcept {
  time_t t = static_cast<time_t>(seconds);
  if (::localtime_r(&t, out) == nullptr) return fail();
  return 0;
}

void sleep_ms(int milliseconds) noexcept {
  if (milliseconds <= 0) return;
  // A pause of 1500 ms splits into 1 s and 500,000,000 ns.
  timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  int saved = errno;  // callers read errno from the operation they retry
  // nanosleep writes the unslept remainder into `rest`, so an interrupted pause resumes with only
  // what is left.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
  errno = saved;
}

}  // namespace zudiri::sys
