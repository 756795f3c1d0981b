// Directory streams on FindFirstFileA/FindNextFileA. Each open stream also
// holds a handle on its directory without delete sharing, so no one can
// rename it or put a link in its place while a walk is inside it: the names
// below it lead where they led when it was opened.
#include <windows.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

struct DirectoryStream {
  HANDLE directory = INVALID_HANDLE_VALUE;
  HANDLE find = INVALID_HANDLE_VALUE;
  std::string path;  // ends with a separator (or a drive's ':')
  WIN32_FIND_DATAA data{};
  bool pending = true;  // data holds an entry not yet handed out

  ~DirectoryStream() {
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    if (directory != INVALID_HANDLE_VALUE) ::CloseHandle(directory);
  }
};

namespace {

bool ends_path(char c) noexcept { return c == '\\' || c == '/' || c == ':'; }

// Opens the directory `path` itself, a reparse point as what it is unless
// `follow_link`; ENOTDIR for a link not followed or for a file.
int pin_directory(const char *path, bool follow_link, HANDLE *handle) noexcept {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h =
      ::CreateFileA(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_last();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    int e = fail_last();
    ::CloseHandle(h);
    return fail_with(e);
  }
  DWORD attributes = info.dwFileAttributes;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (!follow_link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    ::CloseHandle(h);
    return fail_with(ENOTDIR);
  }
  *handle = h;
  return 0;
}

int open_stream(std::string path, bool follow_link, DirectoryStream **stream) noexcept {
  *stream = nullptr;
  std::unique_ptr<DirectoryStream> s(new (std::nothrow) DirectoryStream);
  if (s == nullptr) return fail_with(ENOMEM);
  if (int rc = pin_directory(path.c_str(), follow_link, &s->directory)) return rc;
  try {
    if (!path.empty() && !ends_path(path.back())) path += '\\';
    s->path = path;
    path += '*';
  } catch (...) {
    return fail_with(ENOMEM);
  }
  s->find = ::FindFirstFileA(path.c_str(), &s->data);
  if (s->find == INVALID_HANDLE_VALUE) return fail_last();
  *stream = s.release();
  return 0;
}

}  // namespace

// The path of the entry `name` of an open directory, within the system's
// path limit.
int entry_path(const DirectoryStream *parent, const char *name, std::string *path) noexcept {
  try {
    *path = parent->path;
    *path += name;
  } catch (...) {
    return fail_with(ENOMEM);
  }
  if (path->size() >= kMaxPath) return fail_with(ENAMETOOLONG);
  return 0;
}

int open_directory(const char *path, bool follow_link, DirectoryStream **stream) noexcept {
  *stream = nullptr;
  try {
    return open_stream(path, follow_link, stream);
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

int remove_file_at(DirectoryStream *parent, const char *name) noexcept {
  std::string path;
  if (int rc = entry_path(parent, name, &path)) return rc;
  return remove_file(path.c_str());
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
  delete stream;
  errno = saved;
}

}  // namespace zudiri::sys
