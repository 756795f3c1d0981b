// The zu tool's own needs on Windows (see sys/tool.h). zu has no Windows
// build yet: every call answers ENOSYS.
#include "sys/tool.h"

#include <cerrno>

#include "sys/failure.h"

namespace zudiri::sys::tool {

int open_lock_file(const std::string &, bool, int *descriptor) noexcept {
  *descriptor = -1;
  return fail_with(ENOSYS);
}

int try_whole_file_lock(int, bool) noexcept { return fail_with(ENOSYS); }

void release_whole_file_lock(int) noexcept {}

int run_in_place(const std::vector<std::string> &) { return fail_with(ENOSYS); }

int look_at(const std::string &, FileFacts *) noexcept { return fail_with(ENOSYS); }

bool error_output_is_terminal() noexcept { return false; }

std::string locale_charset() { return {}; }

int convert_text(const std::string &, const char *, const char *, std::string *) {
  return fail_with(ENOSYS);
}

TraceListener::TraceListener() = default;

TraceListener::~TraceListener() = default;

int TraceListener::open() noexcept { return fail_with(ENOSYS); }

int TraceListener::receive(std::string *message) {
  message->clear();
  return fail_with(ENOSYS);
}

}  // namespace zudiri::sys::tool
