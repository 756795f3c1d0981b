// The system calls whose failures the Windows seam must survive, reached
// through one table so that a test can put a failing stand-in in place of
// any of them (and put the original back afterwards). The entries are
// plain functions of the platform's default convention around the kernel's
// WINAPI ones, so one stand-in template serves both platforms. Only
// src/sys/win32 calls through the table.
#pragma once

#include <windows.h>

namespace zudiri::sys {

struct SystemCalls {
  HANDLE(*CreateFileA)
  (const char *path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  HANDLE(*CreateFileW)
  (const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  BOOL (*FlushFileBuffers)(HANDLE file);
  BOOL (*MoveFileExA)(const char *from, const char *to, DWORD flags);
  BOOL (*MoveFileExW)(const wchar_t *from, const wchar_t *to, DWORD flags);
  BOOL (*DeleteFileA)(const char *path);
  BOOL (*DeleteFileW)(const wchar_t *path);
  BOOL (*RemoveDirectoryA)(const char *path);
};

// The table in use; `original_calls` keeps the system's own entries.
extern SystemCalls calls;
extern const SystemCalls original_calls;

}  // namespace zudiri::sys
