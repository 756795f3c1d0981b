// What the Linux seam needs only for itself: the user a process runs as,
// and the local datagram sockets the trace and the system log write to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zudiri::sys {

// The user id the process runs as.
int32_t user_id() noexcept;
// 0 when `path` is a local socket owned by this process's user; ENOENT
// when there is none, EPERM when someone else owns it.
int socket_owned_by_user(const char *path) noexcept;
// Connects a datagram socket to the local socket at `path`; a send on it
// gives up after `send_timeout_ms` instead of blocking for ever.
int datagram_connect(const char *path, int send_timeout_ms, int *descriptor) noexcept;
// Sends one datagram on a connected socket.
int datagram_send(int descriptor, const void *data, size_t size) noexcept;
// Sends one datagram to the local socket at `path` without ever waiting:
// EAGAIN when its reader is behind, ECONNREFUSED when no one reads it.
int datagram_send_to(const char *path, const void *data, size_t size) noexcept;
// The process's file creation mask (bits taken away from new files).
unsigned creation_mask() noexcept;

}  // namespace zudiri::sys
