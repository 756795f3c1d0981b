// Formatted text on Windows, in the runtime's one printf language.
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "sys/sys.h"

namespace zudiri::sys {

// The runtime's own printf language (msvcrt's %I64d, %S, %C): the count and
// the text both come from msvcrt, never from the C++ library's replacement.
int formatted_length(char *buffer, size_t size, const char *format, va_list args) noexcept {
  va_list copy;
  va_copy(copy, args);
  int length = ::_vscprintf(format, copy);
  va_end(copy);
  if (length < 0) {
    if (errno == 0) errno = EINVAL;
    return -1;
  }
  if (size > 0 && buffer != nullptr) {
    va_copy(copy, args);
    // _vsnprintf leaves a cut text unterminated.
    ::_vsnprintf(buffer, size - 1, format, copy);
    va_end(copy);
    buffer[static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1] = '\0';
  }
  return length;
}

// msvcrt counts with _vscprintf before it formats, as fast as it formats:
// the caller's buffer is room enough.
FormatRoom take_format_room(char *stack, size_t size) noexcept { return {stack, size}; }

void release_format_room(FormatRoom, size_t) noexcept {}

}  // namespace zudiri::sys
