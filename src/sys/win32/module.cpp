// The module entry: loading the DLL starts the sockets layer (a failed start
// fails the load), unloading stops it.
#include <windows.h>

#include "zudiri.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: return zoInitWinSock() != 0 ? TRUE : FALSE;
    case DLL_PROCESS_DETACH: zoFreeWinSock(); return TRUE;
    default: return TRUE;
  }
}
