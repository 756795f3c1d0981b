// How the seam reports a failed call: the errno value, never 0.
#pragma once

#include <cerrno>

namespace zudiri::sys {

inline int fail() noexcept { return errno != 0 ? errno : EIO; }

inline int fail_with(int code) noexcept {
  errno = code;
  return code;
}

}  // namespace zudiri::sys
