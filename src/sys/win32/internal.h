// What the Windows seam needs only for itself: the one translation of the
// system's error codes to errno values, and the lock that serialises the
// writers of one file.
#pragma once

#include <cstdint>
#include <string>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

// The errno value for a Windows or WinSock error code (GetLastError,
// WSAGetLastError); every Windows code the seam meets goes through here.
int translate_error(unsigned long error) noexcept;
// Sets errno to the translation of `error` and returns it.
int fail_win32(unsigned long error) noexcept;
// The same for the calling thread's last Windows error.
int fail_last() noexcept;

// The kernel's handle (a HANDLE) beneath a runtime descriptor.
void *os_handle(int descriptor) noexcept;

// The path of the entry `name` of an open directory, within the system's
// path limit (ENAMETOOLONG).
int entry_path(const DirectoryStream *parent, const char *name, std::string *path) noexcept;

// Takes the lock for the file `path` names, waiting at most `timeout_ms`
// (ETIMEDOUT). Only those who may write the file can take it. A missing file
// is created empty when `create` is set (`*created` then true), else ENOENT.
// EINVAL when the file is not a regular file.
int lock_for_rewrite(const char *path, bool create, int timeout_ms, intptr_t *handle,
                     bool *created) noexcept;
void unlock_rewrite(intptr_t handle) noexcept;

}  // namespace zudiri::sys
