// The clock, the local zone and pauses on Windows.
#include <winsock2.h>  // also brings <windows.h>, which must follow it

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

void sleep_ms(int milliseconds) noexcept {
  // Zero or negative durations return at once, without a call to Sleep.
  if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
}

void time_of_day(int64_t *seconds, int32_t *microseconds) noexcept {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // 100 ns steps since 1601-01-01.
  uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Moves the count from the 1601 epoch to the Unix epoch; 116444736000000015 ticks, for instance,
  // gives 0 seconds and 1 microsecond.
  ticks -= 116444736000000000ULL;
  *seconds = static_cast<int64_t>(ticks / 10000000ULL);
  *microseconds = static_cast<int32_t>((ticks % 10000000ULL) / 10);
}

void local_zone(int32_t *seconds_west, int32_t *daylight) noexcept {
  ::_tzset();
  *seconds_west = static_cast<int32_t>(::_timezone);
  *daylight = ::_daylight != 0 ? 1 : 0;
}

int local_time(int64_t seconds, std::tm *out) noexcept {
  __time64_t t = static_cast<__time64_t>(seconds);
  int e = ::_localtime64_s(out, &t);
  // _localtime64_s returns an errno value itself, which fail_with sets and passes on.
  return e == 0 ? 0 : fail_with(e);
}

}  // namespace zudiri::sys
