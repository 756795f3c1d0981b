#include <windows.h>

#include <cerrno>

#include "sys/sys.h"
#include "sys/win32/failure.h"

namespace zudiri::sys {

int temp_directory(char *buffer, size_t size) noexcept {
  DWORD n = ::GetTempPathA(static_cast<DWORD>(size), buffer);
  if (n == 0) return fail_last();
  if (n >= size) return fail_with(ENAMETOOLONG);
  return 0;
}

char path_separator() noexcept { return '\\'; }

}  // namespace zudiri::sys
