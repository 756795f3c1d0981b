// The security of a file carried to the file that replaces it on Windows.
#pragma once

#include <windows.h>

#include <string>

namespace zudiri::sys {

// The old file's owner (where the system lets us give it) and access list
// onto the work file open on `work`; what cannot be carried is left as the
// folder gave it.
void carry_security(const std::string &old, HANDLE work) noexcept;

}  // namespace zudiri::sys
