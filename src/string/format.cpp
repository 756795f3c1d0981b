// printf-style formatting into a fresh heap string, sized by the C library's
// own count of the text and allocated exactly.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

// The formatted text in a fresh string, or NULL (errno set) when the C
// library cannot format it or memory runs out. A text that fits the first
// room (nearly all do) is formatted once and copied; a longer one is
// formatted again into a string of the size the first pass counted.
zoString print(const char *format, va_list args) {
  // "%m" prints errno's text: every pass must see the caller's errno.
  const int cause = errno;
  // Generous: some C libraries count the tail of a text that overflows the
  // buffer many times slower than they format it, so most texts should
  // never get there; the system may offer more room to a thread that needs it.
  char stack[4096];
  const zudiri::sys::FormatRoom room = zudiri::sys::take_format_room(stack, sizeof stack);
  int length = zudiri::sys::formatted_length(room.data, room.size, format, args);
  if (length >= 0 && static_cast<size_t>(length) < room.size) {
    auto size = static_cast<size_t>(length) + 1;
    auto result = static_cast<zoString>(std::malloc(size));
    if (result != nullptr) std::memcpy(result, room.data, size);
    zudiri::sys::release_format_room(room, static_cast<size_t>(length));
    return result;
  }
  zudiri::sys::release_format_room(room, length >= 0 ? static_cast<size_t>(length) : 0);
  for (int attempt = 0; attempt < 2 && length >= 0; ++attempt) {
    if (length == INT_MAX) {
      // With its terminator the text is beyond what the C library can count.
      errno = EOVERFLOW;
      return nullptr;
    }
    auto size = static_cast<size_t>(length) + 1;
    auto result = static_cast<zoString>(std::malloc(size));
    if (result == nullptr) return nullptr;
    errno = cause;
    int written = zudiri::sys::formatted_length(result, size, format, args);
    if (written >= 0 && written <= length) return result;
    std::free(result);
    // A value that changed between the passes (another thread writing a
    // string argument) is counted again rather than cut.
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
