// Reaching a path on Windows: names beyond MAX_PATH in the "\\?\"
// form, which only the W functions take, and the separators either way.
#include "sys/win32/safe_path.h"

#include <cwchar>
#include <string>

#include "sys/win32/calls.h"

namespace zudiri::sys {

bool is_separator(char c) noexcept { return c == '\\' || c == '/'; }

// Paths in the "\\?\" form go to the W functions: the A ones stop at
// MAX_PATH whatever the form. The system code page converts them.
bool long_form(const std::string &path) noexcept { return path.rfind("\\\\?\\", 0) == 0; }

std::wstring widened(const std::string &path) {
  int n = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

HANDLE create_file(const std::string &path, DWORD access, DWORD share, DWORD disposition) {
  if (long_form(path))
    return calls.CreateFileW(widened(path).c_str(), access, share, disposition,
                             FILE_ATTRIBUTE_NORMAL);
  return calls.CreateFileA(path.c_str(), access, share, disposition, FILE_ATTRIBUTE_NORMAL);
}

BOOL delete_file(const std::string &path) {
  if (long_form(path)) return calls.DeleteFileW(widened(path).c_str());
  return calls.DeleteFileA(path.c_str());
}

BOOL move_file(const std::string &from, const std::string &to, DWORD flags) {
  if (long_form(from) || long_form(to))
    return calls.MoveFileExW(widened(from).c_str(), widened(to).c_str(), flags);
  return calls.MoveFileExA(from.c_str(), to.c_str(), flags);
}

}  // namespace zudiri::sys
