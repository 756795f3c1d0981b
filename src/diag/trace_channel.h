// The local channel that zoTrace writes to: datagrams to a Unix socket that
// only the same user owns. A listener (the command-line tool's trace view)
// binds this path; while no one has bound it, traces cost one failed stat.
#pragma once

#include <string>

namespace zudiri::diag {

// $XDG_RUNTIME_DIR/zudiri-trace.sock, or, without a runtime folder,
// zudiri-trace-<uid>.sock in the temporary folder ($TMPDIR, else /tmp).
// A listener in the shared temporary folder must make sure the path it
// binds is its own: the sender only writes to a socket of its own user.
std::string trace_socket_path();

}  // namespace zudiri::diag
