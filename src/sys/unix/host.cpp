// This machine's identity: its address as the resolver gives it, else an
// interface's, else a hash of the machine id.
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

int host_ipv4(unsigned char address[4]) noexcept {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return fail();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  int rc = ::getaddrinfo(name, nullptr, &hints, &found);
  if (rc != 0) return fail_with(rc == EAI_SYSTEM ? fail() : EHOSTUNREACH);
  int result = EHOSTUNREACH;
  for (addrinfo *a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    const auto *in = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
    std::memcpy(address, &in->sin_addr.s_addr, 4);  // network order: a.b.c.d
    result = 0;
    break;
  }
  ::freeaddrinfo(found);
  return result == 0 ? 0 : fail_with(result);
}

namespace {

bool loopback(const unsigned char address[4]) { return address[0] == 127; }

// The first interface address that is up and not a loopback one.
bool interface_ipv4(unsigned char address[4]) {
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs *a = list; a != nullptr && !found; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
    std::memcpy(address, &in->sin_addr.s_addr, 4);
    found = !loopback(address);
  }
  ::freeifaddrs(list);
  return found;
}

// FNV-1a of the machine id systemd or D-Bus keeps: the same on every boot,
// different on every installation.
bool machine_id_hash(unsigned char identity[4]) {
  for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    char text[128];
    ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    uint32_t hash = 2166136261u;
    bool any = false;
    for (ssize_t i = 0; i < n; ++i) {
      if (text[i] == '\n') break;
      hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
      any = true;
    }
    if (!any) continue;
    for (int i = 0; i < 4; ++i) identity[i] = static_cast<unsigned char>(hash >> (8 * i));
    return true;
  }
  return false;
}

}  // namespace

int machine_identity(unsigned char identity[4]) noexcept {
  if (host_ipv4(identity) == 0 && !loopback(identity)) return 0;
  if (interface_ipv4(identity) || machine_id_hash(identity)) return 0;
  return fail_with(ENOENT);
}

}  // namespace zudiri::sys
