// Load and unload: the library starts the (counted) sockets layer when it is
// loaded and stops it when it is unloaded. Linux sockets need no start.
#include "sys/sys.h"
#include "zudiri.h"

namespace zudiri::sys {

bool start_sockets() noexcept { return true; }

void stop_sockets() noexcept {}

}  // namespace zudiri::sys

namespace {

__attribute__((constructor)) void library_load() { zoInitWinSock(); }

__attribute__((destructor)) void library_unload() { zoFreeWinSock(); }

}  // namespace
