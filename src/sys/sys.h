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
