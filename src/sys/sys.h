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
#include <string>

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

// ---- locks: serialised rewrites ---------------------------------------

// Waits for an exclusive lock that serialises rewrites of the files in the
// directory holding `path` (between processes and between threads alike).
// The lock lives in the directory, so it outlives renames of the file.
// Returns 0 and a handle for unlock_directory, or an errno value.
int lock_directory_of(const char *path, intptr_t *handle) noexcept;
void unlock_directory(intptr_t handle) noexcept;

}  // namespace zudiri::sys
