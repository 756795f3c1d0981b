// Path rules on Windows: the temporary folder, the separator, where a
// root ends.
#include <windows.h>

#include <cerrno>
#include <string_view>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

int temp_directory(char *buffer, size_t size) noexcept {
  DWORD n = ::GetTempPathA(static_cast<DWORD>(size), buffer);
  if (n == 0) return fail_last();
  if (n >= size) return fail_with(ENAMETOOLONG);
  return 0;
}

char path_separator() noexcept { return '\\'; }

bool separator_ends_root(std::string_view path) noexcept {
  // A drive's root ("C:\\") is not the drive's current folder ("C:").
  return path.size() >= 2 && path[path.size() - 2] == ':';
}

}  // namespace zudiri::sys
