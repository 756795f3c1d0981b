// The C library's texts for error numbers.
#include <cerrno>
#include <cstring>

#include "sys/sys.h"

namespace zudiri::sys {

bool error_text(int code, char *buffer, size_t size) noexcept {
  if (buffer == nullptr || size == 0) return false;
  if (::strerrorname_np(code) == nullptr) return false;
  // The GNU form may answer a constant string instead of filling the buffer.
  const char *text = ::strerror_r(code, buffer, size);
  if (text != buffer) {
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
  }
  return true;
}

}  // namespace zudiri::sys
