// Removal of a whole tree on Windows. Each directory of the walk stays open
// (see directories.cpp), so no one can rename it or put a link in its place
// while the walk is inside it.
#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

namespace {

struct Closer {
  void operator()(DirectoryStream *stream) const noexcept { close_directory(stream); }
};

// Removes an empty directory, trying twice; a directory already gone counts
// as removed.
int remove_empty_directory(const std::string &path) noexcept {
  int error = remove_directory(path.c_str());
  if (error == 0 || error == ENOENT) return 0;
  return remove_directory(path.c_str());
}

// One directory of a walk down the tree: its stream, which holds it where
// it is, and its name in the directory above.
struct Level {
  std::unique_ptr<DirectoryStream, Closer> stream;
  std::string name;
};

// Handles the entry `name` of the deepest directory of `levels`: a directory
// is entered (a level more), anything else is removed as it is.
int remove_entry(std::vector<Level> &levels, const char *name, EntryKind kind, RetryRemoval retry) {
  std::string path;
  if (int rc = entry_path(levels.back().stream.get(), name, &path)) return rc;
  if (kind == EntryKind::unknown) {
    FileStatus status;
    int error = link_status(path.c_str(), &status);
    if (error == ENOENT) return 0;  // gone meanwhile
    if (error == 0 && status.directory) kind = EntryKind::directory;
  }
  if (kind == EntryKind::directory) {
    DirectoryStream *stream = nullptr;
    int error = open_directory(path.c_str(), false, &stream);
    if (error == 0) {
      levels.push_back({std::unique_ptr<DirectoryStream, Closer>(stream), name});
      return 0;
    }
    if (error == ENOENT) return 0;
    // Replaced by a link or a file meanwhile: removed as what it is now.
    if (error != ENOTDIR) return error;
  }
  for (int failures = 1;; ++failures) {
    int error = remove_file(path.c_str());
    if (error == 0 || error == ENOENT) return 0;
    if (!retry(error, failures)) return fail_with(error);
  }
}

}  // namespace

// The walk joins paths: the path limit bounds its depth, and with it the
// streams it holds, one a level. Mounted folders are reparse points, which
// are removed as links and never entered.
int remove_tree(const char *path, bool follow_top, RetryRemoval retry) noexcept {
  try {
    std::vector<Level> levels;
    DirectoryStream *top = nullptr;
    int error = open_directory(path, follow_top, &top);
    if (error == ENOENT) return 0;  // nothing there: an empty tree
    if (error != 0) return error;
    levels.push_back({std::unique_ptr<DirectoryStream, Closer>(top), std::string()});
    while (!levels.empty()) {
      EntryKind kind;
      errno = 0;
      const char *name = read_directory(levels.back().stream.get(), &kind);
      if (name != nullptr) {
        std::string_view entry(name);
        if (entry == "." || entry == "..") continue;
        if (int rc = remove_entry(levels, name, kind, retry)) return rc;
        continue;
      }
      if (errno != 0) return fail();
      // Emptied: its handle goes before the directory can.
      std::string name_above = std::move(levels.back().name);
      levels.pop_back();
      if (levels.empty()) break;
      std::string emptied;
      if (int rc = entry_path(levels.back().stream.get(), name_above.c_str(), &emptied)) return rc;
      if (int rc = remove_empty_directory(emptied)) return rc;
    }
    return 0;
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

}  // namespace zudiri::sys
