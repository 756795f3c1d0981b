#include <cerrno>
#include <cstring>

#include "sys/sys.h"

namespace zudiri::sys {

namespace {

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
  for (const WinSockEntry &e : kWinSockNumbers) {
    if (e.code == error) return e.winsock;
  }
  return error;
}

bool error_text(int code, char *buffer, size_t size) noexcept {
  if (buffer == nullptr || size == 0) return false;
  if (::strerrorname_np(code) == nullptr) return false;
  // The GNU form may answer a constant string instead of filling the buffer.
  const char *text = ::strerror_r(code, buffer, size);
  if (text != buffer) {
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
  }
  return true;
}

}  // namespace zudiri::sys
