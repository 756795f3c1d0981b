// Reaching a path on Windows: the A functions stop at MAX_PATH whatever the
// form, so paths in the long "\\?\" form go to the W functions,
// converted from the system code page.
#pragma once

#include <windows.h>

#include <string>

namespace zudiri::sys {

bool is_separator(char c) noexcept;
// Whether `path` is in the long form.
bool long_form(const std::string &path) noexcept;
std::wstring widened(const std::string &path);
// CreateFile, DeleteFile and MoveFileEx for a path in either form.
HANDLE create_file(const std::string &path, DWORD access, DWORD share, DWORD disposition);
BOOL delete_file(const std::string &path);
BOOL move_file(const std::string &from, const std::string &to, DWORD flags);

}  // namespace zudiri::sys
