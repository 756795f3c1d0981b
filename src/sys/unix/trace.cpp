// The debugger trace on Linux: datagrams to a local socket that only the
// same user owns, where a listener (the zu tool's trace view) reads them.
// While no one has bound it, a trace costs one failed lstat.
#include <cstdlib>
#include <string>

#include "sys/sys.h"
#include "sys/unix/internal.h"

namespace zudiri::sys {

std::string trace_channel() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') return std::string(runtime) + "/zudiri-trace.sock";
  // A listener in the shared temporary folder must make sure the path it
  // binds is its own: the sender only writes to a socket of its own user.
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  return dir + "/zudiri-trace-" + std::to_string(user_id()) + ".sock";
}

bool trace_reader_present(const char *channel) noexcept {
  return socket_owned_by_user(channel) == 0;
}

void send_trace(const char *channel, const std::string &text) noexcept {
  datagram_send_to(channel, text.data(), text.size());
}

}  // namespace zudiri::sys
