// Counted start and stop of the sockets layer. Linux sockets need no start,
// so only the count remains; it lets callers add balanced pairs of their own.
#include <atomic>

#include "frame/shared.h"
#include "zudiri.h"

namespace zudiri {

const char kEmptyString[1] = "";

namespace {
std::atomic<int32_t> start_count{0};
}  // namespace

}  // namespace zudiri

extern "C" int32_t zoInitWinSock(void) {
  zudiri::start_count.fetch_add(1, std::memory_order_acq_rel);
  return 1;
}

extern "C" void zoFreeWinSock(void) { zudiri::start_count.fetch_sub(1, std::memory_order_acq_rel); }
