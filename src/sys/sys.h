// The system seam: the few operating-system services the library needs
// beyond the C and C++ standard libraries. Everything else in src/ calls
// these, never the platform directly; src/sys/unix implements them for Linux
// and a Windows build adds a second implementation beside it.
//
// Conventions: functions that can fail return 0 on success and an errno
// value (> 0) on failure unless their comment says otherwise, and leave the
// thread's errno set to the same value.
#pragma once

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

// ---- error texts --------------------------------------------------------

// The C library's text for an error number, copied into `buffer`; false
// when the C library does not know the number.
bool error_text(int code, char *buffer, size_t size) noexcept;

}  // namespace zudiri::sys
