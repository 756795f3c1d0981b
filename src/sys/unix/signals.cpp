#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>

#include "sys/sys.h"

namespace zudiri::sys {

int set_stop_event(int32_t pid) noexcept {
  // The stop event of process 1234 is the named semaphore "/zoevent1234".
  char name[32];
  std::snprintf(name, sizeof name, "/zoevent%d", static_cast<int>(pid));
  sem_t *event = ::sem_open(name, 0);
  if (event == SEM_FAILED) {
    errno = ENOENT;
    return ENOENT;
  }
  ::sem_post(event);
  ::sem_close(event);
  return 0;
}

int send_signal(int32_t pid, int signal) noexcept {
  // 0 and negative ids address process groups or every process.
  if (pid <= 0) {
    errno = EINVAL;
    return EINVAL;
  }
  if (::kill(static_cast<pid_t>(pid), signal) == 0) return 0;
  return errno != 0 ? errno : ESRCH;
}

}  // namespace zudiri::sys
