#include <cerrno>
#include <cstdio>

#include "sys/sys.h"

namespace zudiri::sys {

int formatted_length(char *buffer, size_t size, const char *format, va_list args) noexcept {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(buffer, size, format, copy);
  va_end(copy);
  if (length < 0 && errno == 0) errno = EOVERFLOW;
  return length;
}

}  // namespace zudiri::sys
