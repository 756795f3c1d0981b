// The system log on Windows: the event log, through an event source
// registered under the caller's identity.
#include <windows.h>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

// Registers an event source under identity on the local machine; the handle goes into sink even
// when it is null, so a failed open leaves a null sink that the report and close calls skip.
int open_system_log(const char *identity, intptr_t *sink) noexcept {
  HANDLE source = ::RegisterEventSourceA(nullptr, identity);
  *sink = reinterpret_cast<intptr_t>(source);
  return source != nullptr ? 0 : fail_last();
}

void report_system_event(intptr_t *sink, int32_t, int32_t priority, const char *tag,
                         const char *message) noexcept {
  HANDLE source = reinterpret_cast<HANDLE>(*sink);
  if (source == nullptr) return;
  // Priority 1 becomes an error event and 6 an information event; any other value is logged as a
  // warning, and the priority also goes out as the event category.
  WORD type = priority == 1   ? EVENTLOG_ERROR_TYPE
              : priority == 6 ? EVENTLOG_INFORMATION_TYPE
                              : EVENTLOG_WARNING_TYPE;
  const char *strings[2] = {tag, message};
  ::ReportEventA(source, type, static_cast<WORD>(priority), 2000, nullptr, 2, 0, strings, nullptr);
}

void close_system_log(intptr_t sink) noexcept {
  HANDLE source = reinterpret_cast<HANDLE>(sink);
  if (source != nullptr) ::DeregisterEventSource(source);
}

}  // namespace zudiri::sys
