// The length a path must stay below for the library, its NUL counted: the
// system's own limit, where no caller's buffer or record field is involved.
#pragma once

#include <climits>
#include <cstddef>

namespace zudiri_test {

#ifdef _WIN32
inline constexpr size_t kPathLimit = 260;  // MAX_PATH
#else
inline constexpr size_t kPathLimit = PATH_MAX;
#endif

}  // namespace zudiri_test
