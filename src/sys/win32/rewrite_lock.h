// The lock that serialises writers of one file on Windows, held on the file
// itself (see regular_files.cpp).
#pragma once

#include <cstdint>

namespace zudiri::sys {

// Takes the lock for the file `path` names, waiting at most `timeout_ms`
// (ETIMEDOUT). Only those who may write the file can take it. A missing file
// is created empty when `create` is set (`*created` then true), else ENOENT.
// EINVAL when the file is not a regular file.
int lock_for_rewrite(const char *path, bool create, int timeout_ms, intptr_t *handle,
                     bool *created) noexcept;
void unlock_rewrite(intptr_t handle) noexcept;

}  // namespace zudiri::sys
