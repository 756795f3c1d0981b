// The one test of a path a caller hands in, before anything reaches the
// system: the answers the system itself would give, so every family
// refuses the same path with the same errno.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "sys/sys.h"

namespace zudiri {

// Not NULL or empty (ENOENT, as the system answers for "", or the
// family's own `empty_error`: the profile functions have always said
// EINVAL) and shorter than `limit` bytes with its terminating NUL
// (ENAMETOOLONG): the system's own limit, or the size of the record field
// or buffer it is going into.
inline bool usable_path(const char *path, size_t limit = sys::kMaxPath,
                        int empty_error = ENOENT) noexcept {
  if (path == nullptr || path[0] == '\0') {
    errno = empty_error;
    return false;
  }
  if (std::strlen(path) >= limit) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

}  // namespace zudiri
