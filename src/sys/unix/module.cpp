// Load and unload: the library starts the (counted) sockets layer when it is
// loaded and stops it when it is unloaded.
#include "zudiri.h"

namespace {

__attribute__((constructor)) void library_load() { zoInitWinSock(); }

__attribute__((destructor)) void library_unload() { zoFreeWinSock(); }

}  // namespace
