// The module entry on Linux: the dynamic loader runs the library's
// constructors when it maps the library and its destructors when it unmaps
// it (or the process exits). A shared object cannot refuse to load, so a
// failed load hook is only remembered by the frame's own state.
#include "sys/sys.h"

namespace zudiri::sys {

namespace {
ModuleHooks hooks{};
}  // namespace

void install_module_hooks(ModuleHooks installed) noexcept { hooks = installed; }

namespace {

// After the frame's hooks are installed (their priority is higher).
__attribute__((constructor(102))) void module_loaded() {
  if (hooks.loaded != nullptr) hooks.loaded();
}

__attribute__((destructor(102))) void module_unloading() {
  if (hooks.unloading != nullptr) hooks.unloading();
}

}  // namespace

}  // namespace zudiri::sys
