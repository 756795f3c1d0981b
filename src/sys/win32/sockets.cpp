// The sockets layer on Windows: WinSock 1.1, started and stopped with a
// count kept by the frame, and its own error numbers.
#include <winsock2.h>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

bool start_sockets() noexcept {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  if (LOBYTE(data.wVersion) != 1) {
    ::WSACleanup();
    return false;
  }
  return true;
}

void stop_sockets() noexcept { ::WSACleanup(); }

int socket_error() noexcept { return ::WSAGetLastError(); }

}  // namespace zudiri::sys
