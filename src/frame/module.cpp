// The library's frame: what loading and unloading does, and the counted
// start and stop of the sockets layer. The load starts the layer once for
// the process (and fails when it cannot), the unload stops it; the first
// counted start starts it and the last counted stop stops it, so callers
// may add balanced pairs of their own. The seam's module entry runs the
// hooks installed here.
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

namespace {

bool library_loaded() noexcept { return zoInitWinSock() != 0; }

void library_unloading() noexcept { zoFreeWinSock(); }

// Installed before the module entry runs: the highest constructor priority
// the compiler offers runs ahead of every other initialiser in the library.
__attribute__((constructor(101))) void install_hooks() {
  zudiri::sys::install_module_hooks({library_loaded, library_unloading});
}

}  // namespace
