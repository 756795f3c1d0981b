// File system functions: existence and size tests, retrying rename and
// remove, removal of a directory's entries or a whole tree, and creation of
// a directory with its missing parents.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "common/retry.h"
#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

namespace sys = zudiri::sys;

constexpr int32_t kEntrySeconds = 10;

using zudiri::usable_path;

// `seconds` x 10 attempts of `operation`, as every retrying file function
// allows.
template <typename Operation>
int32_t retry(int32_t seconds, Operation operation) {
  if (seconds < 1) {
    errno = EINVAL;  // no attempt allowed
    return -1;
  }
  return zudiri::retry_while_busy(int64_t{seconds} * zudiri::kAttemptsPerSecond, operation) == 0
             ? 0
             : -1;
}

// Removes an empty directory, trying twice; a directory already gone counts
// as removed.
bool remove_empty_directory(const char *path) {
  int error = sys::remove_directory(path);
  if (error == 0 || error == ENOENT) return true;
  return sys::remove_directory(path) == 0;
}

// Each entry of a tree is retried as zoRemoveFile retries a file.
bool retry_entry(int error, int failures) noexcept {
  return zudiri::retry_again(error, failures, kEntrySeconds * zudiri::kAttemptsPerSecond);
}

bool is_directory(const char *path) {
  int saved = errno;
  sys::FileStatus status;
  bool directory = sys::file_status(path, &status) == 0 && status.directory;
  errno = saved;
  return directory;
}

// Removes the files of `directory` whose extension is `extension`; the
// directories below are never entered.
int32_t remove_matching(const char *directory, std::string_view extension) {
  sys::DirectoryStream *stream = nullptr;
  int error = sys::open_directory(directory, true, &stream);
  if (error == ENOENT || error == ENOTDIR) return 0;  // an empty walk
  if (error != 0) return -1;
  int32_t result = 0;
  sys::EntryKind kind;
  for (;;) {
    errno = 0;
    const char *name = sys::read_directory(stream, &kind);
    if (name == nullptr) {
      if (errno != 0) result = -1;
      break;
    }
    std::string_view entry(name);
    if (entry == "." || entry == "..") continue;
    size_t dot = entry.rfind('.');
    if (dot == std::string_view::npos || entry.substr(dot + 1) != extension) continue;
    if (retry(kEntrySeconds, [&] { return sys::remove_file_at(stream, name); }) != 0) {
      result = -1;
      break;
    }
  }
  sys::close_directory(stream);
  return result;
}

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
  return zudiri::guarded<int32_t>(-1, [&] {
    if (std::string_view(pattern) != "*") return remove_matching(directory, pattern);
    int error = sys::remove_tree(directory, true, retry_entry);
    // A file has nothing inside to remove.
    if (error == ENOTDIR && !is_directory(directory)) return 0;
    return error == 0 ? 0 : -1;
  });
}

int32_t zoRemoveDirectory(const char *directory) {
  if (!usable_path(directory)) return -1;
  return zudiri::guarded<int32_t>(-1, [&] {
    // A trailing separator would make the system follow a final link.
    std::string path(directory);
    const char separator = sys::path_separator();
    while (path.size() > 1 && (path.back() == '/' || path.back() == separator)) {
      if (sys::separator_ends_root(path)) break;
      path.pop_back();
    }
    sys::FileStatus status;
    if (sys::link_status(path.c_str(), &status) != 0) return -1;
    if (!status.directory) {
      // A plain file, or a link (which is never followed into its target).
      errno = ENOTDIR;
      return -1;
    }
    // A mount point inside keeps the top too (EXDEV).
    if (sys::remove_tree(path.c_str(), false, retry_entry) != 0) return -1;
    return remove_empty_directory(path.c_str()) ? 0 : -1;
  });
}

int32_t zoCreateDirectory(const char *path) {
  if (zoIsEmptyString(path) == 0) return 0;
  if (!usable_path(path)) return -1;
  std::string_view rest(path);
  char built[sys::kMaxPath] = {};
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
