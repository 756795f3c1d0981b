#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

namespace {

int local_address(const char *path, sockaddr_un *address, socklen_t *length) noexcept {
  size_t n = path != nullptr ? std::strlen(path) : 0;
  if (n == 0) return fail_with(ENOENT);
  if (n >= sizeof address->sun_path) return fail_with(ENAMETOOLONG);
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path, n);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
  return 0;
}

}  // namespace

int32_t user_id() noexcept { return static_cast<int32_t>(::getuid()); }

int socket_owned_by_user(const char *path) noexcept {
  struct stat st;
  if (::lstat(path, &st) != 0) return fail();
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return fail_with(EPERM);
  return 0;
}

int datagram_connect(const char *path, int send_timeout_ms, int *descriptor) noexcept {
  sockaddr_un address;
  socklen_t length;
  if (int e = local_address(path, &address, &length); e != 0) return e;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail();
  timeval timeout{send_timeout_ms / 1000, static_cast<suseconds_t>(send_timeout_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
    int e = fail();
    ::close(fd);
    return fail_with(e);
  }
  *descriptor = fd;
  return 0;
}

int datagram_send(int descriptor, const void *data, size_t size) noexcept {
  for (;;) {
    if (::send(descriptor, data, size, MSG_NOSIGNAL) >= 0) return 0;
    if (errno != EINTR) return fail();
  }
}

int datagram_send_to(const char *path, const void *data, size_t size) noexcept {
  sockaddr_un address;
  socklen_t length;
  if (int e = local_address(path, &address, &length); e != 0) return e;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail();
  ssize_t sent = ::sendto(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<sockaddr *>(&address), length);
  int e = sent < 0 ? fail() : 0;
  ::close(fd);
  return e == 0 ? 0 : fail_with(e);
}

}  // namespace zudiri::sys
