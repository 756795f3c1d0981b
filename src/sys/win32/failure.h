// How the Windows seam reports a failed call: an errno value, never 0. The
// runtime's calls set errno themselves; a Windows API call's error is
// translated here, with one mend: a sharing or lock violation means another
// process holds the file, which is "busy" (retried), not "access denied".
#pragma once

#include "sys/failure.h"

namespace zudiri::sys {

// errno for a Windows error code (GetLastError), which it also sets.
int fail_win32(unsigned long error) noexcept;
// The same for the calling thread's last Windows error.
int fail_last() noexcept;

}  // namespace zudiri::sys
