// The system seam: the few operating-system services the library needs
// beyond the C and C++ standard libraries. Everything else in src/ calls
// these, never the platform directly; src/sys/unix implements them for Linux
// and a Windows build adds a second implementation beside it.
//
// One section per file: src/sys/unix and src/sys/win32 hold the same file
// names, each defining the same functions, so a platform is a folder and
// nothing outside src/sys changes with it. What a platform needs only for
// itself (descriptors' owners, signals, socket paths, Windows handles)
// stays in its folder's internal.h.
//
// Conventions: functions that can fail return 0 on success and an errno
// value (> 0) on failure unless their comment says otherwise, and leave the
// thread's errno set to the same value. Each platform translates its own
// error codes to errno values in errors.cpp, and nowhere else.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace zudiri::sys {

// The length a path must stay below, its terminating NUL counted: the
// system's own limit, PATH_MAX on Linux and MAX_PATH on Windows. Callers
// refuse longer paths (ENAMETOOLONG) wherever no record field or buffer of
// their caller's fixes a shorter one.
#ifdef _WIN32
inline constexpr size_t kMaxPath = 260;
#else
inline constexpr size_t kMaxPath = PATH_MAX;
#endif

// ---- module.cpp: loading and unloading ------------------------------------

// What the library does when the system loads it (false refuses the load,
// where the system lets a library refuse) and before it unloads it.
struct ModuleHooks {
  bool (*loaded)() noexcept = nullptr;
  void (*unloading)() noexcept = nullptr;
};
// Installed by the frame before the module entry runs.
void install_module_hooks(ModuleHooks hooks) noexcept;

// ---- sockets.cpp: the sockets layer ------------------------------------------

// Starts the system's sockets layer (WinSock 1.1 where there is one); false
// when it cannot. Each successful start is matched by one stop_sockets.
bool start_sockets() noexcept;
void stop_sockets() noexcept;
// The sockets layer's last error as a WinSock number (10000 and above),
// or the C library's number where WinSock has none for it.
int socket_error() noexcept;

// ---- errors.cpp: error texts -------------------------------------------------

// The C library's text for an error number, copied into `buffer`; false
// when the C library does not know the number.
bool error_text(int code, char *buffer, size_t size) noexcept;

// ---- formatting.cpp: formatted text ------------------------------------------

// Formats `format` with `args` into `buffer` as far as `size` bytes allow
// (always terminated when `size` > 0; `buffer` may be NULL when `size` is 0)
// and returns the number of characters the whole text has, the terminator
// not counted; `args` itself is left unread. -1 with errno set when the C
// library cannot format it. The count and the text come from the same
// runtime (vsnprintf; _vscprintf and _vsnprintf on Windows), so they always
// speak one printf language.
int formatted_length(char *buffer, size_t size, const char *format, va_list args) noexcept;

// Room to format a text into first: `stack` (the caller's buffer of `size`
// bytes) or, where the C library counts the tail of a text that overflows
// its buffer slowly (glibc, a byte at a time), a larger buffer of the calling
// thread's that has held a text that long before. Handed back with
// release_format_room; a nested request gets `stack`.
struct FormatRoom {
  char *data;
  size_t size;
  bool kept = false;  // not the caller's buffer
};
FormatRoom take_format_room(char *stack, size_t size) noexcept;
// Gives the room back; `length` is the length of the text just formatted,
// so that the next one of that length fits at the first try.
void release_format_room(FormatRoom room, size_t length) noexcept;

// ---- clock.cpp: time ---------------------------------------------------------

// Seconds since 1970-01-01 UTC and the microseconds of the current second.
void time_of_day(int64_t *seconds, int32_t *microseconds) noexcept;
// The local zone (TZ or the system's setting): seconds west of UTC and
// whether the zone has daylight-saving time.
void local_zone(int32_t *seconds_west, int32_t *daylight) noexcept;
// Local broken-down time of `seconds` since 1970.
int local_time(int64_t seconds, std::tm *out) noexcept;
// Pauses the calling thread; errno is left as it was.
void sleep_ms(int milliseconds) noexcept;

// ---- process.cpp: processes --------------------------------------------------

int32_t process_id() noexcept;
// Asks process `pid` to act on `signal`. SIGINT (2) and SIGTERM (15) first
// set the stop event the process made to be asked to stop, where it has
// one; otherwise the system's signal is sent (0 only tests that the process
// exists and may be signalled). `pid` must be positive (EINVAL otherwise);
// ESRCH when there is no such process.
int signal_process(int32_t pid, int signal) noexcept;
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

// ---- host.cpp: this machine ----------------------------------------------------

// The first IPv4 address the resolver gives for this host's own name.
int host_ipv4(unsigned char address[4]) noexcept;
// Four bytes that tell this machine from others: a non-loopback IPv4
// address of the host, else a hash of the machine's own id; ENOENT when
// neither is known.
int machine_identity(unsigned char identity[4]) noexcept;

// ---- paths.cpp: path rules -----------------------------------------------------

// The folder for temporary files (TMPDIR or /tmp; GetTempPathA's on
// Windows) into `buffer`; ENAMETOOLONG when it does not fit.
int temp_directory(char *buffer, size_t size) noexcept;
// The separator the library joins path pieces with ('/' is accepted
// everywhere as well).
char path_separator() noexcept;
// Whether the separator that ends `path` belongs to its root and must stay:
// a drive's root ("C:\") is not the drive's current folder ("C:").
bool separator_ends_root(std::string_view path) noexcept;

// ---- files.cpp: status, names and directories ------------------------------------

struct FileStatus {
  bool directory = false;
  bool symlink = false;  // only link_status reports links
  int64_t size = 0;
};

// Status of `path`, following a final symbolic link.
int file_status(const char *path, FileStatus *status) noexcept;
// Status of `path` itself: a symbolic link is reported as a link.
int link_status(const char *path, FileStatus *status) noexcept;
// Removes a file (not a directory).
int remove_file(const char *path) noexcept;
// Creates one directory (its parent must exist).
int make_directory(const char *path) noexcept;
// Removes one empty directory; a symbolic link is not followed (ENOTDIR).
int remove_directory(const char *path) noexcept;
// Renames `from` to `to`, never replacing: EEXIST while `to` exists.
int rename_no_replace(const char *from, const char *to) noexcept;
// Makes `path` the process's current directory.
int change_directory(const char *path) noexcept;

// ---- directories.cpp: reading a directory -----------------------------------------

enum class EntryKind { unknown, directory, link, other };
struct DirectoryStream;

// Opens a directory for reading. With `follow_link` false a symbolic link
// as the last component is refused (ELOOP or ENOTDIR) instead of entered.
int open_directory(const char *path, bool follow_link, DirectoryStream **stream) noexcept;
// Removes the entry `name` of an open directory, a file or a link (a link
// is not followed; a directory gives EISDIR).
int remove_file_at(DirectoryStream *parent, const char *name) noexcept;
// The next entry's name ("." and ".." included) and, where the directory
// tells it cheaply, its kind (never following links); nullptr at the end
// (errno untouched) or on failure (errno set).
const char *read_directory(DirectoryStream *stream, EntryKind *kind) noexcept;
void close_directory(DirectoryStream *stream) noexcept;

// ---- tree_removal.cpp: removing a tree ---------------------------------------------

// Asked after the removal of one entry of a tree failed with `error` for the
// `failures`th time: true to try that entry again (after any pause it
// takes), false to give up.
using RetryRemoval = bool (*)(int error, int failures) noexcept;

// Removes everything inside the directory `path`, which itself stays; a
// missing `path` is an empty tree. Only `path` may be reached through a
// symbolic link, and only with `follow_top` (ELOOP or ENOTDIR otherwise):
// links inside are removed as links and never entered. Every step is taken
// from a directory already open, so a directory renamed or swapped for a
// link meanwhile never leads the walk out of the tree; where the way back
// up no longer leads to the directory the walk came from, it stops
// (ENOENT). The walk never enters another mounted file system: a mount
// point inside, what is under it and the directories that hold it stay,
// the rest goes, and the result is EXDEV. A file or link that cannot be
// removed is tried again while `retry` says so; any other failure ends the
// walk at once. On Linux the walk builds no paths and holds a few
// descriptors at any depth; Windows joins paths, so its path limit bounds
// the depth, and holds each directory on the way down.
int remove_tree(const char *path, bool follow_top, RetryRemoval retry) noexcept;

// ---- streams.cpp: streams and their files --------------------------------------------

// Opens `path` as std::fopen does with `mode`, except that the descriptor is
// never inherited by programs the process starts.
int open_stream(const char *path, const char *mode, std::FILE **stream) noexcept;

// The descriptor beneath a stream; -1 (errno EBADF) when there is none.
int stream_descriptor(std::FILE *stream) noexcept;
// Size of the file open on `descriptor`, as the system knows it.
int descriptor_size(int descriptor, int64_t *size) noexcept;
// The permission bits a copy of the file open on `stream` gets: its own
// less the process's creation mask, as cp gives them, so a private file
// does not become readable by all.
int copy_mode(std::FILE *stream, unsigned *mode) noexcept;
// Moves the rest of `from` (from its current offset to its end) to `to` at
// its current offset inside the kernel, advancing both offsets. ENOTSUP, with
// nothing moved, when the system cannot do this for these two descriptors
// (not both regular files, a source that claims to be empty, no kernel
// support), so the caller copies through a buffer instead; any other failure
// may leave part of the data moved. `moved` receives the count either way.
int move_file_data(int from, int to, int64_t *moved) noexcept;

// ---- regular_files.cpp: reading a profile ---------------------------------------------

// Opens `path` for reading raw bytes, only when it is a regular file: the
// open never waits (a FIFO without a writer does not block it) and nothing
// is read before the check. EINVAL for any other kind of file.
int open_regular_for_reading(const char *path, std::FILE **stream) noexcept;

// ---- appended_files.cpp: log files ---------------------------------------------------

// Opens `path` for appending (every write goes to the end), creating it
// (0666 less the umask) when missing.
int open_for_append(const char *path, int *descriptor) noexcept;
// Reads up to `size` bytes from the start of the open file without moving
// its position: the count, or -1 (errno set; EBADF when it was opened for
// writing only).
long read_start(int descriptor, char *buffer, size_t size) noexcept;
// Empties the open file.
int empty_descriptor(int descriptor) noexcept;
// Writes all of `data`, resuming after interruptions and short writes.
int write_all(int descriptor, const void *data, size_t size) noexcept;

// ---- locks.cpp: range locks on named files ---------------------------------------------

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

// ---- replace.cpp: durable replacement ---------------------------------------------------

// A file about to be replaced as a whole, found by the system itself: its
// symbolic links are followed by the kernel (so the kernel's protections
// against links planted by others hold), and the directory that holds the
// file is kept open, so every later step happens in that directory.
struct ReplaceTarget;

// Opens the target of a replacement of `path`. A missing file is a new
// target in the directory `path` names; a dangling link is refused (ENOENT,
// there is no file to replace and the link could lead anywhere). An
// existing target must be a regular file: EISDIR for a directory, EINVAL
// for any other kind (a device, a pipe, a socket), which is never touched.
int open_replace_target(const char *path, ReplaceTarget **target) noexcept;
void close_replace_target(ReplaceTarget *target) noexcept;
// The path is resolved once, by the library itself: a directory or link
// owned by a user other than root and the caller never leads to a file or
// directory that user does not own (EPERM), since that user could swap it.
//
// Takes the lock that serialises rewrites of the target, waiting at most
// `timeout_ms` (ETIMEDOUT), then opens the target as it stands: that file is
// the one read_replace_target reads and the one commit_work_file replaces.
// Readers of the target cannot hold this lock. Released when the target is
// closed; nothing of it stays beside the target.
int lock_replace_target(ReplaceTarget *target, int timeout_ms) noexcept;
// A stream reading the locked target from its start (ENOENT when it does
// not exist); the caller closes it.
int read_replace_target(ReplaceTarget *target, std::FILE **stream) noexcept;
// Whether the target existed when it was opened (or locked).
bool replace_target_exists(const ReplaceTarget *target) noexcept;
// The target's own name inside its directory (links resolved).
const char *replace_target_name(const ReplaceTarget *target) noexcept;
// Creates the work file `name` exclusively (EEXIST if it exists) beside the
// target with owner-only permissions and opens it as a stream ("w+b").
int create_work_file(ReplaceTarget *target, const char *name, std::FILE **stream) noexcept;
// Removes the work file `name` beside the target.
int remove_work_file(ReplaceTarget *target, const char *name) noexcept;
// Removes the work file `name` only when no live writer has it open for
// its work (EBUSY then) and it is this user's own plain file (EPERM).
int remove_abandoned_work_file(ReplaceTarget *target, const char *name) noexcept;
// Readies the work file to take the target's place: it gets the old file's
// owner, group and permission bits (dropping setuid and setgid where the
// owner cannot be given, and where the group cannot be given either,
// granting the writer's group no more than others) or, for a new target,
// `new_mode`; then its data is flushed to the disk.
int prepare_work_file(ReplaceTarget *target, std::FILE *stream, unsigned new_mode) noexcept;
// Renames the work file `name` over the target in one atomic step and
// flushes the directory, only while the target's name still leads to the
// file that was opened (EAGAIN otherwise) or, for a new target, to nothing
// (EEXIST). With `no_replace` a target that exists by then is left alone
// (EEXIST).
int commit_work_file(ReplaceTarget *target, const char *name, bool no_replace) noexcept;
// The names in the target's directory that `wanted` accepts and are
// regular files of this process's user with no other name: the only files a
// tidy-up of work files left by dead processes may consider. Looks at a
// bounded number of entries.
int own_files_named(ReplaceTarget *target, bool (*wanted)(std::string_view name),
                    std::vector<std::string> *names) noexcept;
// The permission bits a newly created file gets (0666 less the umask).
unsigned default_file_mode() noexcept;
// Moves the regular file `from` to `to` in one step when both are on the
// same file system, replacing a regular file at `to` (links in `to` are
// followed as for a replacement). EXDEV when they are not, or when `from`
// is not a plain regular file: the caller copies instead. The other
// failures of open_replace_target apply to `to`.
int move_within_file_system(const char *from, const char *to) noexcept;

// ---- trace.cpp: debugger trace -----------------------------------------------------------

// The channel trace messages go to for this user: on Linux the path of a
// local datagram socket ($XDG_RUNTIME_DIR/zudiri-trace.sock, else
// zudiri-trace-<uid>.sock in $TMPDIR or /tmp), which a listener binds and
// only the same user may own; on Windows "" (the one debugger channel).
std::string trace_channel();
// Whether someone reads trace messages on `channel` now. Callers format
// nothing while no one reads.
bool trace_reader_present(const char *channel) noexcept;
// Sends one trace message; it is dropped when it cannot be delivered.
void send_trace(const char *channel, const std::string &text) noexcept;

// ---- system_log.cpp: the system log ---------------------------------------------------------

// Opens the system's log for events from `identity`; *sink gets the handle
// for the calls below (0 when the log cannot be reached now).
int open_system_log(const char *identity, intptr_t *sink) noexcept;
// Reports one event: event identifier 2000, the priority as its category
// (and its type or severity: 1 error, 6 information, else warning), the
// tag and the message as its texts. Dropped when it cannot be delivered;
// a sink whose log went away may be replaced.
void report_system_event(intptr_t *sink, int32_t facility, int32_t priority, const char *tag,
                         const char *message) noexcept;
void close_system_log(intptr_t sink) noexcept;

}  // namespace zudiri::sys
