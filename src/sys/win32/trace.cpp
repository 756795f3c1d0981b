// The debugger trace on Windows: the system's debugger channel, which a
// debugger or a trace viewer reads; without one the text is dropped.
#include <windows.h>

#include <string>

#include "sys/sys.h"

namespace zudiri::sys {

// One debugger channel serves every process.
std::string trace_channel() { return std::string(); }

bool trace_reader_present(const char *) noexcept { return true; }

void send_trace(const char *, const std::string &text) noexcept {
  ::OutputDebugStringA(text.c_str());
}

}  // namespace zudiri::sys
