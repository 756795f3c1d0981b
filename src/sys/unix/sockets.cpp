// The sockets layer: Linux sockets need no start; their errors are told
// in WinSock's numbers so callers see one set of codes; and the local
// datagram sockets the trace and the system log write to.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/internal.h"

namespace zudiri::sys {

// Always succeeds, as stop_sockets always does nothing, so callers may pair the two on every
// platform without checking anything here.
bool start_sockets() noexcept { return true; }

void stop_sockets() noexcept {}

namespace {

// One pairing of an errno value with the number socket_error reports in its place.
struct WinSockEntry {
  int code;
  int winsock;
};

// The sockets layer's number for an errno value, where WinSock has one.
constexpr WinSockEntry kWinSockNumbers[] = {
    {EINTR, 10004},           {EBADF, 10009},        {EACCES, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},       {EMFILE, 10024},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},  {EALREADY, 10037},
    {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},        {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},   {ENOBUFS, 10055},
    {EISCONN, 10056},         {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
    {ELOOP, 10062},           {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},    {EUSERS, 10068},
    {EDQUOT, 10069},          {ESTALE, 10070},       {EREMOTE, 10071},
};

}  // namespace

// Linux sockets report through errno; WinSock's number stands for it where
// there is one, so callers see one set of codes.
int socket_error() noexcept {
  int error = errno;
  // A linear scan where the first match wins: errno ECONNRESET gives 10054, while an errno not in
  // the table, such as ENOENT, is returned unchanged.
  for (const WinSockEntry &e : kWinSockNumbers) {
    if (e.code == error) return e.winsock;
  }
  return error;
}

namespace {

// Builds a Unix-domain address and its length from a filesystem path; a null or empty path fails
// with ENOENT and leaves the address untouched.
int local_address(const char *path, sockaddr_un *address, socklen_t *length) noexcept {
  size_t n = path != nullptr ? std::strlen(path) : 0;
  if (n == 0) return fail_with(ENOENT);
  // A path filling sun_path would leave no room for its NUL, so it is refused rather than cut.
  if (n >= sizeof address->sun_path) return fail_with(ENAMETOOLONG);
  // Zeroing first supplies the NUL after the copied bytes.
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path, n);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
  return 0;
}

}  // namespace

int32_t user_id() noexcept { return static_cast<int32_t>(::getuid()); }

// lstat looks at the path itself, not at a link's target. A non-socket or a socket of another user
// gives EPERM, and a missing path gives lstat's own error, which TraceListener::open tells apart
// from EPERM.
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
  // Splits milliseconds into seconds and microseconds: 1500 gives {1, 500000}. A value of 0 sets
  // no limit, so sends may block.
  timeval timeout{send_timeout_ms / 1000, static_cast<suseconds_t>(send_timeout_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
    // The error is taken before close, so close cannot replace it.
    int e = fail();
    ::close(fd);
    return fail_with(e);
  }
  *descriptor = fd;
  return 0;
}

int datagram_send(int descriptor, const void *data, size_t size) noexcept {
  for (;;) {
    // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of SIGPIPE. A datagram goes whole or
    // not at all, so only EINTR is retried.
    if (::send(descriptor, data, size, MSG_NOSIGNAL) >= 0) return 0;
    if (errno != EINTR) return fail();
  }
}

int datagram_send_to(const char *path, const void *data, size_t size) noexcept {
  sockaddr_un address;
  socklen_t length;
  if (int e = local_address(path, &address, &length); e != 0) return e;
  // Non-blocking, so a receiver whose queue is full fails the send with EAGAIN at once instead of
  // stalling the sender.
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail();
  ssize_t sent = ::sendto(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<sockaddr *>(&address), length);
  int e = sent < 0 ? fail() : 0;
  ::close(fd);
  return e == 0 ? 0 : fail_with(e);
}

}  // namespace zudiri::sys
