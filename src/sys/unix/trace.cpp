// The debugger trace on Linux: datagrams to a local socket that only the
// same user owns, where a listener (the zu tool's trace view) reads them.
#include <string>

#include "sys/sys.h"

namespace zudiri::sys {

bool trace_reader_present(const char *channel) noexcept {
  return socket_owned_by_user(channel) == 0;
}

void send_trace(const char *channel, const std::string &text) noexcept {
  datagram_send_to(channel, text.data(), text.size());
}

}  // namespace zudiri::sys
