#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sys/sys.h"

namespace zudiri::sys {
namespace {

// glibc 2.36 counts the tail of a text that overflows its buffer a byte at
// a time, some ten times slower than it formats: a text that does not fit is
// paid for twice over. A thread that formats long texts therefore keeps the
// room its longest lately took, up to this much, and is counted slowly only
// the first time. Beyond it nothing is kept: the length is remembered, and
// the next text gets a block of that size for the one call.
constexpr size_t kRoomLimit = 256 * 1024;

struct FreeRoom {
  void operator()(char *data) const { std::free(data); }
};

struct Room {
  std::unique_ptr<char, FreeRoom> data;
  size_t size = 0;
  size_t huge = 0;  // the length of the last text beyond kRoomLimit, while they last
  std::unique_ptr<char, FreeRoom> lent;  // the block lent for one huge text
  bool in_use = false;                   // a printf hook that formats again gets the stack
};

thread_local Room room;

// Until some thread has formatted a text longer than its buffer, none has
// any room to offer: the common short text does not even look (a thread-
// local variable of a shared library costs a call to reach).
std::atomic<bool> any_long{false};

}  // namespace

FormatRoom take_format_room(char *stack, size_t size) noexcept {
  if (!any_long.load(std::memory_order_relaxed) || room.in_use) return {stack, size};
  if (room.huge > 0) {
    // A little over the last one, so that a text that grew a little fits.
    const size_t want = room.huge + room.huge / 8 + 1;
    room.lent.reset(static_cast<char *>(std::malloc(want)));
    if (room.lent) {
      room.in_use = true;
      return {room.lent.get(), want, true};
    }
  }
  if (room.size <= size) return {stack, size};
  room.in_use = true;
  return {room.data.get(), room.size, true};
}

void release_format_room(FormatRoom taken, size_t length) noexcept {
  if (!taken.kept && length < taken.size) return;  // the caller's buffer was enough
  if (taken.kept) room.in_use = false;
  if (room.in_use) return;  // a nested text's stack
  if (length >= taken.size) any_long.store(true, std::memory_order_relaxed);
  room.lent.reset();
  // A text that fits the kept room ends a run of huge ones.
  room.huge = length >= kRoomLimit ? length : 0;
  if (length < taken.size || length >= kRoomLimit) return;
  size_t size = 2 * taken.size;
  while (size <= length) size *= 2;
  if (size > kRoomLimit) size = kRoomLimit;
  if (char *grown = static_cast<char *>(std::malloc(size))) {
    room.data.reset(grown);
    room.size = size;
  }
}

int formatted_length(char *buffer, size_t size, const char *format, va_list args) noexcept {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(buffer, size, format, copy);
  va_end(copy);
  if (length < 0 && errno == 0) errno = EOVERFLOW;
  return length;
}

}  // namespace zudiri::sys
