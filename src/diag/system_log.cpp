// The system log: openlog, syslog and closelog keep the tag and the open
// state; the seam carries each event to the system's log (the local syslog
// daemon on Linux, the event log on Windows) with event identifier 2000 and
// the priority as its category.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace zudiri {

namespace {

constexpr const char *kDefaultIdentity = "zo-zevoru";
constexpr size_t kMessageBuffer = 1024;  // 1023 characters and the NUL
constexpr size_t kTagBuffer = 1024;

struct SystemLog {
  std::mutex mutex;
  bool open = false;
  std::string tag;
  int32_t facility = 0;
  intptr_t sink = 0;
};

SystemLog log_state;

void close_log(SystemLog &log) noexcept {
  if (log.open) sys::close_system_log(log.sink);
  log.sink = 0;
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
  log.facility = facility;
  sys::open_system_log(identity, &log.sink);
  log.open = true;
}

void report(SystemLog &log, int32_t priority, const char *message) {
  sys::report_system_event(&log.sink, log.facility, priority, log.tag.c_str(), message);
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
  int n = zudiri::sys::formatted_length(message, sizeof message, format, args);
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
