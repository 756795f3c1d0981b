// File system functions: existence and size tests, retrying rename and
// remove, removal of a directory's entries or a whole tree, and creation of
// a directory with its missing parents.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

namespace sys = zudiri::sys;

constexpr int kRetryPauseMs = 100;
constexpr int kAttemptsPerSecond = 10;
constexpr int32_t kEntrySeconds = 10;

// A usable path: not empty and within the library's path limit. Sets errno
// like the system would when it is not.
bool usable_path(const char *path) {
  if (zoIsEmptyString(path) == 0) {
    errno = ENOENT;
    return false;
  }
  if (std::strlen(path) >= ZO_MAX_PATH) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

// Failures no waiting can change end a retry at once: a missing name, a
// refused access, and the errors that say the request itself is wrong (a
// directory where a file was meant, a read-only file system, ...).
bool gives_up_at_once(int error) {
  switch (error) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EROFS:
    case EXDEV:
    case EINVAL:
    case EFAULT: return true;
    default: return false;
  }
}

// Tries `operation` every 100 ms, `seconds` x 10 attempts in all, sleeping
// after every failed attempt (the last one included).
template <typename Operation>
int32_t retry(int32_t seconds, Operation operation) {
  if (seconds < 1) {
    errno = EINVAL;  // no attempt allowed
    return -1;
  }
  int64_t attempts = static_cast<int64_t>(seconds) * kAttemptsPerSecond;
  for (int64_t made = 0;;) {
    int error = operation();
    if (error == 0) return 0;
    if (gives_up_at_once(error)) return -1;
    sys::sleep_ms(kRetryPauseMs);
    if (++made >= attempts) return -1;
  }
}

// Removes an empty directory, trying twice; a directory already gone counts
// as removed.
bool remove_empty_directory(const char *path) {
  int error = sys::remove_directory(path);
  if (error == 0 || error == ENOENT) return true;
  return sys::remove_directory(path) == 0;
}

// Empties a directory. Every step is taken relative to a directory that is
// already open, never by a path from the top, so renaming a directory of
// the tree to a link elsewhere in the middle of the walk cannot lead it out
// of the tree. Only the top directory may be reached through a symbolic
// link, and only when `follow_top` says so: links inside the tree are
// removed as links and never entered. The length of each entry's full path
// is still counted against the library's path limit.
class TreeRemover {
 public:
  int32_t empty(const std::string &path, std::string_view pattern, bool follow_top) {
    sys::DirectoryStream *stream = nullptr;
    int error = sys::open_directory(path.c_str(), follow_top, &stream);
    if (error == ENOENT || (follow_top && error == ENOTDIR)) return 0;  // an empty walk
    if (error != 0) return -1;
    size_t length = path.size() - (path.size() > 1 && path.back() == '/' ? 1 : 0);
    int32_t result = walk(stream, length, pattern);
    sys::close_directory(stream);
    return result;
  }

 private:
  // Removes what `pattern` selects in the open directory `stream`, whose
  // full path is `length` bytes long.
  int32_t walk(sys::DirectoryStream *stream, size_t length, std::string_view pattern) {
    sys::EntryKind kind;
    for (;;) {
      errno = 0;
      const char *name = sys::read_directory(stream, &kind);
      if (name == nullptr) return errno == 0 ? 0 : -1;
      std::string_view entry(name);
      if (entry == "." || entry == "..") continue;
      if (pattern != "*") {
        size_t dot = entry.rfind('.');
        if (dot == std::string_view::npos || entry.substr(dot + 1) != pattern) continue;
      }
      // Names are joined with "/" only: a "\" inside a name is part of it.
      size_t entry_length = length + 1 + entry.size();
      if (entry_length >= ZO_MAX_PATH) {
        errno = ENAMETOOLONG;
        return -1;
      }
      if (remove_entry(stream, name, entry_length, pattern, kind) != 0) return -1;
    }
  }

  int32_t remove_entry(sys::DirectoryStream *parent, const char *name, size_t length,
                       std::string_view pattern, sys::EntryKind kind) {
    if (pattern == "*") {
      if (kind == sys::EntryKind::unknown) {
        sys::FileStatus status;
        int error = sys::link_status_at(parent, name, &status);
        if (error == ENOENT) return 0;  // gone meanwhile
        if (error == 0 && status.directory) kind = sys::EntryKind::directory;
      }
      if (kind == sys::EntryKind::directory) {
        sys::DirectoryStream *stream = nullptr;
        int error = sys::open_directory_at(parent, name, &stream);
        if (error == ENOENT) return 0;  // gone meanwhile
        if (error == 0) {
          int32_t result = walk(stream, length, "*");
          sys::close_directory(stream);
          if (result != 0) return -1;
          return remove_empty_directory(parent, name) ? 0 : -1;
        }
        // Replaced by a link or a file meanwhile: removed as what it is now.
        if (error != ELOOP && error != ENOTDIR) return -1;
      }
    }
    return retry(kEntrySeconds, [&] { return sys::remove_file_at(parent, name); });
  }

  // Removes an empty directory, trying twice; a directory already gone
  // counts as removed.
  static bool remove_empty_directory(sys::DirectoryStream *parent, const char *name) {
    int error = sys::remove_directory_at(parent, name);
    if (error == 0 || error == ENOENT) return true;
    return sys::remove_directory_at(parent, name) == 0;
  }
};

}  // namespace

extern "C" {

int32_t zoIsFileExist(const char *path) {
  if (!usable_path(path)) return -1;
  sys::FileStatus status;
  return sys::file_status(path, &status) == 0 ? 0 : -1;
}

int32_t zoIsDirExist(const char *path) {
  if (!usable_path(path)) return -1;
  sys::FileStatus status;
  if (sys::file_status(path, &status) != 0) return -1;
  if (status.directory) return 0;
  errno = ENOTDIR;
  return -1;
}

int32_t zoGetFileSize(const char *path) {
  if (!usable_path(path)) return -1;
  sys::FileStatus status;
  if (sys::file_status(path, &status) != 0) return -1;
  // Sizes beyond the result's range read as its largest value, so that a
  // "has it grown past N" test stays right for a huge file.
  return status.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(status.size);
}

int32_t zoRenameFile(const char *oldPath, const char *newPath, int32_t seconds) {
  if (!usable_path(oldPath) || !usable_path(newPath)) return -1;
  return retry(seconds, [&] { return sys::rename_no_replace(oldPath, newPath); });
}

int32_t zoRemoveFile(const char *path, int32_t seconds) {
  if (!usable_path(path)) return -1;
  return retry(seconds, [&] { return sys::remove_file(path); });
}

int32_t zoRemoveFiles(const char *directory, const char *pattern) {
  if (pattern == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (!usable_path(directory)) return -1;
  return zudiri::guarded<int32_t>(-1,
                                  [&] { return TreeRemover().empty(directory, pattern, true); });
}

int32_t zoRemoveDirectory(const char *directory) {
  if (!usable_path(directory)) return -1;
  return zudiri::guarded<int32_t>(-1, [&] {
    // A trailing separator would make the system follow a final link.
    std::string path(directory);
    const char separator = sys::path_separator();
    while (path.size() > 1 && (path.back() == '/' || path.back() == separator)) {
      // A drive's root ("C:\") is not the drive's current folder ("C:").
      if (separator == '\\' && path[path.size() - 2] == ':') break;
      path.pop_back();
    }
    sys::FileStatus status;
    if (sys::link_status(path.c_str(), &status) != 0) return -1;
    if (!status.directory) {
      // A plain file, or a link (which is never followed into its target).
      errno = ENOTDIR;
      return -1;
    }
    if (TreeRemover().empty(path, "*", false) != 0) return -1;
    return remove_empty_directory(path.c_str()) ? 0 : -1;
  });
}

int32_t zoCreateDirectory(const char *path) {
  if (zoIsEmptyString(path) == 0) return 0;
  if (!usable_path(path)) return -1;
  std::string_view rest(path);
  char built[ZO_MAX_PATH] = {};
  size_t length = 0;
  // A leading separator roots the walk; the root itself is never created.
  // The folders are joined with the system's separator.
  const char separator = sys::path_separator();
  if (rest.front() == '/' || rest.front() == '\\') built[length++] = separator;
  while (!rest.empty()) {
    size_t cut = rest.find_first_of("/\\");
    std::string_view component = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (component.empty()) continue;
    // The built path never outgrows the input, which is below the limit.
    std::memcpy(built + length, component.data(), component.size());
    length += component.size();
    built[length] = '\0';
    if (zoIsDirExist(built) != 0) {
      int error = sys::make_directory(built);
      // Another process may have made it meanwhile.
      if (error != 0 && !(error == EEXIST && zoIsDirExist(built) == 0)) return -1;
    }
    built[length++] = separator;
  }
  return 0;
}

}  // extern "C"
