// Counted start and stop of the sockets layer: the first counted start
// starts it and the last counted stop stops it, so callers may add
// balanced pairs of their own.
#include <atomic>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace zudiri {

const char kEmptyString[1] = "";

namespace {
std::atomic<int32_t> start_count{0};
}  // namespace

}  // namespace zudiri

extern "C" int32_t zoInitWinSock(void) {
  // A failed start leaves the count raised: every call is still matched by
  // one zoFreeWinSock, and the last of those finds nothing to stop.
  if (zudiri::start_count.fetch_add(1, std::memory_order_acq_rel) > 0) return 1;
  return zudiri::sys::start_sockets() ? 1 : 0;
}

extern "C" void zoFreeWinSock(void) {
  if (zudiri::start_count.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
  zudiri::sys::stop_sockets();
}
