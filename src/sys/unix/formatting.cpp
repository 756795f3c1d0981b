#include <cerrno>
#include <cstdio>

#include "sys/sys.h"

namespace zudiri::sys {

int formatted_length(const char *format, va_list args) noexcept {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0 && errno == 0) errno = EOVERFLOW;
  return length;
}

}  // namespace zudiri::sys
