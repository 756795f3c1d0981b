// The module entry on Windows: the C runtime runs the library's
// constructors (which install the frame's hooks) before it calls DllMain,
// so the load hook is in place when the process attaches; a failed load
// hook fails the load.
#include <windows.h>

#include "sys/sys.h"

namespace zudiri::sys {

namespace {
ModuleHooks hooks{};
}  // namespace

void install_module_hooks(ModuleHooks installed) noexcept { hooks = installed; }

}  // namespace zudiri::sys

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  using zudiri::sys::hooks;
  switch (reason) {
    case DLL_PROCESS_ATTACH: return hooks.loaded == nullptr || hooks.loaded() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      if (hooks.unloading != nullptr) hooks.unloading();
      return TRUE;
    default: return TRUE;
  }
}
