#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "sys/sys.h"

namespace zudiri::sys {

void sleep_ms(int milliseconds) noexcept {
  if (milliseconds <= 0) return;
  timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  int saved = errno;  // callers read errno from the operation they retry
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
  errno = saved;
}

int32_t process_id() noexcept { return static_cast<int32_t>(getpid()); }

}  // namespace zudiri::sys
