/*
 * Counts formatted characters with _vscprintf on a copied va_list, so the caller's stays usable;
 * failures count zero.
 */
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "sys/sys.h"

namespace zudiri::sys {

bool runtime_format_count(const char *format, va_list args, size_t *count) noexcept {
  va_list copy;
  va_copy(copy, args);
  int n = ::_vscprintf(format, copy);
  va_end(copy);
  *count = n > 0 ? static_cast<size_t>(n) : 0;
  return true;
}

}  // namespace zudiri::sys
