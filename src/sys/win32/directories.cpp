// Directory streams on FindFirstFileA/FindNextFileA, and the lock that
// serialises rewrites of the files in one directory.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <new>
#include <string>

#include "sys/sys.h"
#include "sys/win32/failure.h"

namespace zudiri::sys {

struct DirectoryStream {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data{};
  bool pending = true;  // data holds an entry not yet handed out
};

int open_directory(const char *path, bool follow_link, DirectoryStream **stream) noexcept {
  *stream = nullptr;
  DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail_last();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail_with(ENOTDIR);
  if (!follow_link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return fail_with(ENOTDIR);
  std::string pattern;
  try {
    pattern = path;
  } catch (...) {
    return fail_with(ENOMEM);
  }
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':')
    pattern += '\\';
  pattern += '*';
  auto *s = new (std::nothrow) DirectoryStream;
  if (s == nullptr) return fail_with(ENOMEM);
  s->find = ::FindFirstFileA(pattern.c_str(), &s->data);
  if (s->find == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    delete s;
    return fail_win32(error);
  }
  *stream = s;
  return 0;
}

const char *read_directory(DirectoryStream *stream, EntryKind *kind) noexcept {
  if (!stream->pending) {
    if (!::FindNextFileA(stream->find, &stream->data)) {
      DWORD error = ::GetLastError();
      if (error != ERROR_NO_MORE_FILES) fail_win32(error);
      return nullptr;
    }
  }
  stream->pending = false;
  DWORD attributes = stream->data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    *kind = EntryKind::link;
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    *kind = EntryKind::directory;
  else
    *kind = EntryKind::other;
  return stream->data.cFileName;
}

void close_directory(DirectoryStream *stream) noexcept {
  if (stream == nullptr) return;
  int saved = errno;
  ::FindClose(stream->find);
  delete stream;
  errno = saved;
}

// A named mutex per directory, named after its full path without case:
// it serialises threads and processes alike and outlives renames.
int lock_directory_of(const char *path, intptr_t *handle) noexcept {
  char full[MAX_PATH + 1];
  char *name_part = nullptr;
  DWORD n = ::GetFullPathNameA(path, sizeof full, full, &name_part);
  if (n == 0) return fail_last();
  if (n >= sizeof full) return fail_with(ENAMETOOLONG);
  if (name_part != nullptr) *name_part = '\0';
  std::string name = "Local\\zudiri-rewrite-";
  try {
    for (const char *p = full; *p != '\0'; ++p) {
      char c = *p == '\\' || *p == '/' ? '!' : *p;
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  } catch (...) {
    return fail_with(ENOMEM);
  }
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return fail_last();
  DWORD wait = ::WaitForSingleObject(mutex, INFINITE);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    int e = fail_last();
    ::CloseHandle(mutex);
    return e;
  }
  *handle = reinterpret_cast<intptr_t>(mutex);
  return 0;
}

void unlock_directory(intptr_t handle) noexcept {
  HANDLE mutex = reinterpret_cast<HANDLE>(handle);
  if (mutex == nullptr) return;
  int saved = errno;
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  errno = saved;
}

}  // namespace zudiri::sys
