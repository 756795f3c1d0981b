#include <cstdarg>
#include <cstddef>

#include "sys/sys.h"

namespace zudiri::sys {

// The library's own walk bounds formatted texts here.
bool runtime_format_count(const char *, va_list, size_t *) noexcept { return false; }

}  // namespace zudiri::sys
