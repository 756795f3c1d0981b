// The local channels of the Linux build (datagram sockets owned by a user)
// have no counterpart here yet: every send fails, so the traces and system
// log events that would use them are dropped.
#include <cerrno>

#include "sys/sys.h"
#include "sys/win32/failure.h"

namespace zudiri::sys {

int32_t user_id() noexcept { return 0; }

int socket_owned_by_user(const char *) noexcept { return fail_with(ENOENT); }

int datagram_connect(const char *, int, int *descriptor) noexcept {
  *descriptor = -1;
  return fail_with(ENOSYS);
}

int datagram_send(int, const void *, size_t) noexcept { return fail_with(ENOSYS); }

int datagram_send_to(const char *, const void *, size_t) noexcept { return fail_with(ENOSYS); }

}  // namespace zudiri::sys
