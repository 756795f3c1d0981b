/*
 * Fills the system-call table with thin wrappers that forward each entry to its Windows API
 * function, passing null for the security attributes and template handle of both CreateFile
 * variants. A test swaps entries in `calls` and copies `original_calls` back to restore them.
 */
#include "sys/win32/calls.h"

namespace zudiri::sys {

namespace {

HANDLE create_a(const char *path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return ::CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}
HANDLE create_w(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}
BOOL flush(HANDLE file) { return ::FlushFileBuffers(file); }
BOOL move_a(const char *from, const char *to, DWORD flags) {
  return ::MoveFileExA(from, to, flags);
}
BOOL move_w(const wchar_t *from, const wchar_t *to, DWORD flags) {
  return ::MoveFileExW(from, to, flags);
}
BOOL delete_a(const char *path) { return ::DeleteFileA(path); }
BOOL delete_w(const wchar_t *path) { return ::DeleteFileW(path); }
BOOL remove_directory_a(const char *path) { return ::RemoveDirectoryA(path); }

}  // namespace

const SystemCalls original_calls = {
    create_a, create_w, flush, move_a, move_w, delete_a, delete_w, remove_directory_a,
};

// Starts as a copy of the originals, so every call reaches the system until a test replaces an
// entry.
SystemCalls calls = original_calls;

}  // namespace zudiri::sys
