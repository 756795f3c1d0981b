// The system seam: the few operating-system services the library needs
// beyond the C and C++ standard libraries. Everything else in src/ calls
// these, never the platform directly; src/sys/unix implements them for Linux
// and a Windows build adds a second implementation beside it.
//
// Conventions: functions that can fail return 0 on success and an errno
// value (> 0) on failure unless their comment says otherwise, and leave the
// thread's errno set to the same value.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace zudiri::sys {

// ---- time and processes -----------------------------------------------

void sleep_ms(int milliseconds) noexcept;
int32_t process_id() noexcept;

// ---- files: durable replacement ---------------------------------------

// Creates `path` exclusively (fails with EEXIST if it exists), owner-only
// permissions, and opens it as a stream for writing ("w+b").
int create_exclusive(const char *path, std::FILE **stream) noexcept;
// Flushes the stream's buffer and the file's data to the disk.
int sync_stream(std::FILE *stream) noexcept;
// Permission bits of an existing file; ENOENT when there is none.
int file_mode(const char *path, unsigned *mode) noexcept;
// Gives an open stream's file the permission bits `mode`.
int set_stream_mode(std::FILE *stream, unsigned mode) noexcept;
// The permission bits a newly created file gets (0666 less the umask).
unsigned default_file_mode() noexcept;
// Renames `from` over `to` in one atomic step, replacing `to`.
int replace_file(const char *from, const char *to) noexcept;
// Flushes the directory holding `path` so a rename in it survives a crash.
int sync_parent_directory(const char *path) noexcept;
// Removes a file (not a directory).
int remove_file(const char *path) noexcept;

// ---- file system: status, names and directories -----------------------

struct FileStatus {
  bool directory = false;
  bool symlink = false;  // only link_status reports links
  int64_t size = 0;
};

// Status of `path`, following a final symbolic link.
int file_status(const char *path, FileStatus *status) noexcept;
// Status of `path` itself: a symbolic link is reported as a link.
int link_status(const char *path, FileStatus *status) noexcept;
// Creates one directory (its parent must exist).
int make_directory(const char *path) noexcept;
// Removes one empty directory; a symbolic link is not followed (ENOTDIR).
int remove_directory(const char *path) noexcept;
// Renames `from` to `to`, never replacing: EEXIST while `to` exists.
int rename_no_replace(const char *from, const char *to) noexcept;
// Makes `path` the process's current directory.
int change_directory(const char *path) noexcept;

// ---- directory reading -------------------------------------------------

enum class EntryKind { unknown, directory, link, other };
struct DirectoryStream;

// Opens a directory for reading. With `follow_link` false a symbolic link
// as the last component is refused (ELOOP or ENOTDIR) instead of entered.
int open_directory(const char *path, bool follow_link, DirectoryStream **stream) noexcept;
// The next entry's name ("." and ".." included) and, where the directory
// tells it cheaply, its kind (never following links); nullptr at the end
// (errno untouched) or on failure (errno set).
const char *read_directory(DirectoryStream *stream, EntryKind *kind) noexcept;
void close_directory(DirectoryStream *stream) noexcept;

// ---- descriptors and range locks ---------------------------------------

// Opens `path` for reading and writing, creating it (0666 less the umask)
// when missing; the descriptor goes to *descriptor.
int open_read_write(const char *path, int *descriptor) noexcept;
int close_descriptor(int descriptor) noexcept;
// One attempt to lock `length` bytes from the descriptor's current position
// (the position is not moved). The lock belongs to the open file itself, so
// it keeps out every other descriptor, in this process or another; shared
// and exclusive requests take the same lock. EACCES when another holder has
// any of the bytes, EBADF for a descriptor that is not open.
int lock_range(int descriptor, int64_t length) noexcept;
// Releases what lock_range took at the same position.
int unlock_range(int descriptor, int64_t length) noexcept;

// ---- time of day -------------------------------------------------------

// Seconds since 1970-01-01 UTC and the microseconds of the current second.
void time_of_day(int64_t *seconds, int32_t *microseconds) noexcept;
// The local zone (TZ or the system's setting): seconds west of UTC and
// whether the zone has daylight-saving time.
void local_zone(int32_t *seconds_west, int32_t *daylight) noexcept;

// ---- stop event and signals --------------------------------------------

// Sets the stop event that process `pid` made to be asked to stop: 0 when
// it was set, ENOENT when the process has none.
int set_stop_event(int32_t pid) noexcept;
// Sends signal `signal` to process `pid`; 0 only tests that the process
// exists and may be signalled. `pid` must be positive (EINVAL otherwise).
int send_signal(int32_t pid, int signal) noexcept;

// ---- system services ----------------------------------------------------

// The first IPv4 address the resolver gives for this host's own name.
int host_ipv4(unsigned char address[4]) noexcept;
// Local broken-down time of `seconds` since 1970.
int local_time(int64_t seconds, std::tm *out) noexcept;
// Runs `command` through the system's shell and waits for it; `status` gets
// the command's exit status (128 + signal number when a signal ended it).
// ENOENT when no shell could be started.
int run_shell(const char *command, int *status) noexcept;
// Finds the program a command line names: a name holding a separator is
// taken as it is, any other is searched along the PATH.
int find_program(const char *name, std::string *path);
// Starts `path` with `arguments` (the first is the program's own name) as a
// detached process: own session, standard streams on the null device, no
// other descriptors inherited, never to be reaped by the caller. Fails with
// the cause when the program could not be started.
int spawn_detached(const std::string &path, const std::vector<std::string> &arguments,
                   int32_t *pid);

// ---- formatted text ------------------------------------------------------

// Formats `format` with `args` into `buffer` as far as `size` bytes allow
// (always terminated when `size` > 0; `buffer` may be NULL when `size` is 0)
// and returns the number of characters the whole text has, the terminator
// not counted; `args` itself is left unread. -1 with errno set when the C
// library cannot format it.
int formatted_length(char *buffer, size_t size, const char *format, va_list args) noexcept;

// ---- error texts --------------------------------------------------------

// The C library's text for an error number, copied into `buffer`; false
// when the C library does not know the number.
bool error_text(int code, char *buffer, size_t size) noexcept;

// ---- local datagram sockets --------------------------------------------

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

// ---- appended files ----------------------------------------------------

// Opens `path` for appending (every write goes to the end), creating it
// (0666 less the umask) when missing.
int open_for_append(const char *path, int *descriptor) noexcept;
// Empties the open file.
int empty_descriptor(int descriptor) noexcept;
// Writes all of `data`, resuming after interruptions and short writes.
int write_all(int descriptor, const void *data, size_t size) noexcept;

// ---- locks: serialised rewrites ---------------------------------------

// Waits for an exclusive lock that serialises rewrites of the files in the
// directory holding `path` (between processes and between threads alike).
// The lock lives in the directory, so it outlives renames of the file.
// Returns 0 and a handle for unlock_directory, or an errno value.
int lock_directory_of(const char *path, intptr_t *handle) noexcept;
void unlock_directory(intptr_t handle) noexcept;

// ---- files: streams and descriptors -----------------------------------

// The descriptor beneath a stream; -1 (errno EBADF) when there is none.
int stream_descriptor(std::FILE *stream) noexcept;
// Size of the file open on `descriptor`, as the system knows it.
int descriptor_size(int descriptor, int64_t *size) noexcept;
// Permission bits of the file open on `descriptor`.
int descriptor_mode(int descriptor, unsigned *mode) noexcept;
// The process's file creation mask (bits taken away from new files).
unsigned creation_mask() noexcept;
// Moves the rest of `from` (from its current offset to its end) to `to` at
// its current offset inside the kernel, advancing both offsets. ENOTSUP, with
// nothing moved, when the system cannot do this for these two descriptors
// (not both regular files, a source that claims to be empty, no kernel
// support), so the caller copies through a buffer instead; any other failure
// may leave part of the data moved. `moved` receives the count either way.
int move_file_data(int from, int to, int64_t *moved) noexcept;

}  // namespace zudiri::sys
