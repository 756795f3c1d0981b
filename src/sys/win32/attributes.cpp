// The security of a file carried to the file that replaces it on Windows.
#include "sys/win32/attributes.h"

#include <aclapi.h>
#include <windows.h>

#include <string>

namespace zudiri::sys {

// The security of the old file (its owner where the system lets us give
// it, and its access list) onto the work file.
void carry_security(const std::string &old, HANDLE work) noexcept {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoA(old.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return;
  ::SetSecurityInfo(work, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr,
                    nullptr);
  if (dacl != nullptr)
    ::SetSecurityInfo(work, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                      nullptr);
  ::LocalFree(descriptor);
}

}  // namespace zudiri::sys
