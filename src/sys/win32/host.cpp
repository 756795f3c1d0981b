// This machine's identity on Windows: its address as the resolver gives
// it, else the installation's MachineGuid.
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

int host_ipv4(unsigned char address[4]) noexcept {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return fail_with(::WSAGetLastError());
  hostent *host = ::gethostbyname(name);
  if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr)
    return fail_with(EHOSTUNREACH);
  std::memcpy(address, host->h_addr_list[0], 4);
  return 0;
}

int machine_identity(unsigned char identity[4]) noexcept {
  if (host_ipv4(identity) == 0 && identity[0] != 127) return 0;
  // The id Windows gives each installation.
  char guid[64] = {};
  DWORD size = sizeof guid;
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid,
                     &size) != ERROR_SUCCESS ||
      guid[0] == '\0')
    return fail_with(ENOENT);
  uint32_t hash = 2166136261u;
  for (const char *c = guid; *c != '\0'; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  for (int i = 0; i < 4; ++i) identity[i] = static_cast<unsigned char>(hash >> (8 * i));
  return 0;
}

}  // namespace zudiri::sys
