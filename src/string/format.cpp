// printf-style formatting into a fresh heap string. The C library counts the
// text first (on a copy of the arguments), the string is allocated to that
// size exactly, and the text is formatted once.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

// The formatted text in a fresh string, or NULL (errno set) when the C
// library cannot format it or memory runs out.
zoString print(const char *format, va_list args) {
  // "%m" prints errno's text: the count and the text must see the same one.
  const int cause = errno;
  int length = zudiri::sys::formatted_length(format, args);
  if (length == INT_MAX) {
    // With its terminator the text is beyond what the C library can count.
    errno = EOVERFLOW;
    return nullptr;
  }
  for (int attempt = 0; attempt < 2 && length >= 0; ++attempt) {
    auto result = static_cast<zoString>(std::malloc(static_cast<size_t>(length) + 1));
    if (result == nullptr) return nullptr;
    errno = cause;
    va_list copy;
    va_copy(copy, args);
    int written = std::vsnprintf(result, static_cast<size_t>(length) + 1, format, copy);
    va_end(copy);
    if (written >= 0 && written <= length) return result;
    std::free(result);
    // A value that changed between the count and the text (another thread
    // writing a string argument) is counted again rather than cut.
    length = written;
  }
  if (errno == 0) errno = EOVERFLOW;
  return nullptr;
}

}  // namespace

extern "C" {

const char *zoFormatStringEx(zoString *variable, const char *format, va_list args) {
  if (variable == nullptr) return zudiri::kEmptyString;
  if (format == nullptr) format = "";
  // The old string is released only after formatting, so a format or a
  // value that still points into it reads live memory.
  zoString result = print(format, args);
  const int cause = errno;
  zoFreeString(variable);
  if (result == nullptr) {
    errno = cause;
    return zudiri::kEmptyString;
  }
  *variable = result;
  return result;
}

const char *zoFormatString(zoString *variable, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const char *result = zoFormatStringEx(variable, format, args);
  va_end(args);
  return result;
}

}  // extern "C"
