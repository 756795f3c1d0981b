#include <time.h>

#include "sys/sys.h"

namespace zudiri::sys {

void time_of_day(int64_t *seconds, int32_t *microseconds) noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<int64_t>(now.tv_sec);
  *microseconds = static_cast<int32_t>(now.tv_nsec / 1000);
}

void local_zone(int32_t *seconds_west, int32_t *daylight) noexcept {
  ::tzset();
  *seconds_west = static_cast<int32_t>(::timezone);
  *daylight = ::daylight != 0 ? 1 : 0;
}

}  // namespace zudiri::sys
