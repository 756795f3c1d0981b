// The system log: one datagram per event, written straight to the local
// syslog socket so that a program's own syslog(3) identity stays its own.
//
// The event's identifier and category travel as an RFC 5424 structured-data
// element at the start of the message text, where every local daemon
// (rsyslog, syslog-ng, journald) keeps them; the header is the classic
// local form that all of them parse.
//
// ZUDIRI_SYSLOG_SOCKET, when set, names the socket instead of /dev/log; it
// exists for tests that run a daemon of their own.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace zudiri {

namespace {

constexpr const char *kDefaultIdentity = "zo-zevoru";
constexpr const char *kSystemSocket = "/dev/log";
constexpr const char *kSocketVariable = "ZUDIRI_SYSLOG_SOCKET";
constexpr int kEventId = 2000;
constexpr size_t kMessageBuffer = 1024;  // 1023 characters and the NUL
constexpr size_t kTagBuffer = 1024;
constexpr int kUserFacility = 1 << 3;
constexpr int kSendTimeoutMs = 1000;

// Syslog severities.
constexpr int kError = 3;
constexpr int kWarning = 4;
constexpr int kInformation = 6;

struct SystemLog {
  std::mutex mutex;
  bool open = false;
  std::string tag;
  int facility = kUserFacility;
  int socket = -1;
};

SystemLog log_state;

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
  return zoIsEmptyString(path) != 0 ? path : kSystemSocket;
}

void disconnect(SystemLog &log) noexcept {
  if (log.socket >= 0) sys::close_descriptor(log.socket);
  log.socket = -1;
}

bool connect(SystemLog &log) noexcept {
  if (log.socket >= 0) return true;
  return sys::datagram_connect(socket_path(), kSendTimeoutMs, &log.socket) == 0;
}

void close_log(SystemLog &log) noexcept {
  disconnect(log);
  log.tag.clear();
  log.tag.shrink_to_fit();
  log.open = false;
}

void open_log(SystemLog &log, const char *identity, int32_t options, int32_t facility) {
  close_log(log);
  if (zoIsEmptyString(identity) == 0) return;
  char tag[kTagBuffer];
  if ((options & ZO_LOG_PID) != 0) {
    std::snprintf(tag, sizeof tag, "%s[%d]", identity, static_cast<int>(sys::process_id()));
  } else {
    std::snprintf(tag, sizeof tag, "%s", identity);
  }
  log.tag = tag;
  log.facility = facility_of(facility);
  log.open = true;
  // A daemon that is not there yet is looked for again at the next event.
  connect(log);
}

// The classic local header's time stamp, "Jan  5 14:03:07", in any locale.
std::string header_time() {
  static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  if (sys::local_time(static_cast<int64_t>(std::time(nullptr)), &local) != 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d ", kMonths[local.tm_mon % 12],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

void report(SystemLog &log, int32_t priority, const char *message) {
  std::string event = "<" + std::to_string(log.facility | severity_of(priority)) + ">" +
                      header_time() + log.tag + ": [zudiri@32473 eventId=\"" +
                      std::to_string(kEventId) + "\" category=\"" + std::to_string(priority) +
                      "\"] " + message;
  if (!connect(log)) return;
  int e = sys::datagram_send(log.socket, event.data(), event.size());
  if (e == 0 || e == EAGAIN || e == EWOULDBLOCK || e == EMSGSIZE) return;
  // The daemon went away or was restarted: try its socket once more.
  disconnect(log);
  if (connect(log)) sys::datagram_send(log.socket, event.data(), event.size());
}

}  // namespace

}  // namespace zudiri

using zudiri::log_state;

extern "C" {

void zoOpenLog(const char *identity, int32_t options, int32_t facility) {
  zudiri::guarded_void([&] {
    std::lock_guard<std::mutex> hold(log_state.mutex);
    zudiri::open_log(log_state, identity, options, facility);
  });
}

void zoSysLog(int32_t priority, const char *format, ...) {
  if (format == nullptr) return;
  char message[zudiri::kMessageBuffer];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (n < 0) return;
  zudiri::guarded_void([&] {
    std::lock_guard<std::mutex> hold(log_state.mutex);
    bool temporary = !log_state.open;
    if (temporary) {
      zudiri::open_log(log_state, zudiri::kDefaultIdentity, ZO_LOG_PID, ZO_LOG_DAEMON);
    }
    zudiri::report(log_state, priority, message);
    if (temporary) zudiri::close_log(log_state);
  });
}

void zoCloseLog(void) {
  zudiri::guarded_void([] {
    std::lock_guard<std::mutex> hold(log_state.mutex);
    zudiri::close_log(log_state);
  });
}

}  // extern "C"
