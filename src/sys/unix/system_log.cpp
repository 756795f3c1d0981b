// The system log on Linux: one datagram per event, written straight to the
// local syslog socket so that a program's own syslog(3) identity stays its
// own.
//
// The event's identifier and category travel as an RFC 5424 structured-data
// element at the start of the message text, where every local daemon
// (rsyslog, syslog-ng, journald) keeps them; the header is the classic
// local form that all of them parse.
//
// ZUDIRI_SYSLOG_SOCKET, when set, names the socket instead of /dev/log; it
// exists for tests that run a daemon of their own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sys/sys.h"
#include "sys/unix/internal.h"

namespace zudiri::sys {

namespace {

constexpr const char *kSystemSocket = "/dev/log";
constexpr const char *kSocketVariable = "ZUDIRI_SYSLOG_SOCKET";
constexpr int kEventId = 2000;
constexpr int kUserFacility = 1 << 3;
constexpr int kSendTimeoutMs = 1000;

// Syslog severities.
constexpr int kError = 3;
constexpr int kWarning = 4;
constexpr int kInformation = 6;

int severity_of(int32_t priority) noexcept {
  switch (priority) {
    case 1: return kError;
    case 6: return kInformation;
    default: return kWarning;
  }
}

int facility_of(int32_t facility) noexcept {
  bool valid = facility >= 0 && facility <= (23 << 3) && (facility & 7) == 0;
  return valid ? facility : kUserFacility;
}

const char *socket_path() noexcept {
  const char *path = std::getenv(kSocketVariable);
  return path != nullptr && path[0] != '\0' ? path : kSystemSocket;
}

// The sink is the connected socket's descriptor plus one; 0 for none.
bool connect(intptr_t *sink) noexcept {
  if (*sink > 0) return true;
  int socket = -1;
  if (datagram_connect(socket_path(), kSendTimeoutMs, &socket) != 0) return false;
  *sink = static_cast<intptr_t>(socket) + 1;
  return true;
}

void disconnect(intptr_t *sink) noexcept {
  if (*sink > 0) close_descriptor(static_cast<int>(*sink - 1));
  *sink = 0;
}

// The classic local header's time stamp, "Jan  5 14:03:07", in any locale.
std::string header_time() {
  static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  if (local_time(static_cast<int64_t>(std::time(nullptr)), &local) != 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d ", kMonths[local.tm_mon % 12],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

int open_system_log(const char *, intptr_t *sink) noexcept {
  *sink = 0;
  // A daemon that is not there yet is looked for again at the next event.
  return connect(sink) ? 0 : errno;
}

void report_system_event(intptr_t *sink, int32_t facility, int32_t priority, const char *tag,
                         const char *message) noexcept {
  try {
    std::string event = "<";
    event += std::to_string(facility_of(facility) | severity_of(priority));
    event += ">";
    event += header_time();
    event += tag;
    event += ": [zudiri@32473 eventId=\"";
    event += std::to_string(kEventId);
    event += "\" category=\"";
    event += std::to_string(priority);
    event += "\"] ";
    event += message;
    if (!connect(sink)) return;
    int e = datagram_send(static_cast<int>(*sink - 1), event.data(), event.size());
    if (e == 0 || e == EAGAIN || e == EWOULDBLOCK || e == EMSGSIZE) return;
    // The daemon went away or was restarted: try its socket once more.
    disconnect(sink);
    if (connect(sink)) datagram_send(static_cast<int>(*sink - 1), event.data(), event.size());
  } catch (...) {
    // No memory for the event: it is dropped.
  }
}

void close_system_log(intptr_t sink) noexcept { disconnect(&sink); }

}  // namespace zudiri::sys
