// Removal of a whole tree, as fts walks it for rm: the walk holds only the
// directory it is in, remembers each directory above it by its name, device
// and inode, and climbs back through the ".." of the directory it leaves,
// which must be the one it remembers. No full path is ever built, so
// neither the length of the paths inside nor the depth of the tree limits
// it, and a few descriptors do at any depth.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/calls.h"

namespace zudiri::sys {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Names read from one directory at a time. A directory with more is read
// again from its start for the next ones: what was handled is gone by then.
constexpr size_t kBatch = 1024;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor &operator=(Descriptor &&other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() { close(); }
  int get() const noexcept { return fd_; }

 private:
  void close() noexcept {
    if (fd_ < 0) return;
    int saved = errno;
    ::close(fd_);
    errno = saved;
    fd_ = -1;
  }
  int fd_ = -1;
};

struct DirectoryCloser {
  DIR *dir;
  ~DirectoryCloser() {
    int saved = errno;
    ::closedir(dir);
    errno = saved;
  }
};

// Where a file is: its device and inode and, where the kernel tells them,
// the mount it was reached through and whether it is that mount's root. A
// bind mount of a directory of the same file system shares its device, so
// only the mount tells that boundary.
struct Identity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t mount = 0;
  bool mount_known = false;
  bool mount_root = false;

  bool same_file(const Identity &other) const noexcept {
    return device == other.device && inode == other.inode;
  }
};

int identify(int dir, const char *name, int flags, Identity *out) noexcept {
  struct statx sx;
  if (::statx(dir, name, flags | AT_NO_AUTOMOUNT, STATX_INO | STATX_MNT_ID, &sx) == 0) {
    out->device = (uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    out->inode = sx.stx_ino;
    out->mount = sx.stx_mnt_id;
    out->mount_known = (sx.stx_mask & STATX_MNT_ID) != 0;
    out->mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return 0;
  }
  // A sandbox may refuse statx itself: the device alone still tells most
  // mounts apart.
  if (errno != ENOSYS && errno != EPERM) return fail();
  struct stat st;
  if (::fstatat(dir, name, &st, flags) != 0) return fail();
  *out = Identity{};
  out->device = (uint64_t{major(st.st_dev)} << 32) | minor(st.st_dev);
  out->inode = st.st_ino;
  return 0;
}

class TreeRemover {
 public:
  explicit TreeRemover(RetryRemoval retry) : retry_(retry) {}

  int run(const char *path, bool follow_top) {
    int flags = follow_top ? kDirectoryFlags & ~O_NOFOLLOW : kDirectoryFlags;
    int fd = calls.openat(AT_FDCWD, path, flags, 0);
    if (fd < 0) return errno == ENOENT ? 0 : fail();  // nothing there: an empty tree
    current_ = Descriptor(fd);
    levels_.emplace_back();
    if (int rc = identify(fd, "", AT_EMPTY_PATH, &levels_.back().identity)) return rc;
    top_ = levels_.back().identity;
    while (!levels_.empty()) {
      Level &level = levels_.back();
      if (level.next < level.entries.size()) {
        Entry entry = std::move(level.entries[level.next++]);
        if (int rc = handle(entry)) return rc;
      } else if (!level.complete) {
        if (int rc = read_batch(level)) return rc;
      } else if (int rc = leave()) {
        return rc;
      }
    }
    return kept_any_ ? fail_with(EXDEV) : 0;
  }

 private:
  struct Entry {
    std::string name;
    unsigned char type;  // d_type
  };
  struct Level {
    Identity identity;
    std::string name;            // in the directory above; empty for the top
    std::vector<Entry> entries;  // the names read last, handled up to `next`
    size_t next = 0;
    bool complete = false;       // `entries` held all that was left to handle
    std::set<std::string> kept;  // names that stay: mount points and what holds them
  };

  // Whether the directory (or file) `id` lies on another mount than the top.
  bool crosses_mount(const Identity &id) const noexcept {
    return id.device != top_.device || id.mount_root ||
           (id.mount_known && top_.mount_known && id.mount != top_.mount);
  }

  void keep(Level &level, const std::string &name) {
    level.kept.insert(name);
    kept_any_ = true;
  }

  // Reads the next names of the current directory, from its start.
  int read_batch(Level &level) {
    int fd = calls.openat(current_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return fail();
    DIR *dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int e = fail();
      ::close(fd);
      return fail_with(e);
    }
    DirectoryCloser closer{dir};
    level.entries.clear();
    level.next = 0;
    while (level.entries.size() < kBatch) {
      errno = 0;
      struct dirent *entry = calls.readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) return fail();
        level.complete = true;
        break;
      }
      const char *name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (!level.kept.empty() && level.kept.contains(name)) continue;
      level.entries.push_back({name, entry->d_type});
    }
    return 0;
  }

  int handle(const Entry &entry) {
    const char *name = entry.name.c_str();
    bool directory = entry.type == DT_DIR;
    if (entry.type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(current_.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return 0;  // gone meanwhile
      } else {
        directory = S_ISDIR(st.st_mode);
      }
    }
    if (directory) {
      int fd = calls.openat(current_.get(), name, kDirectoryFlags, 0);
      if (fd >= 0) return enter(Descriptor(fd), entry.name);
      if (errno == ENOENT) return 0;  // gone meanwhile
      // Replaced by a link or a file meanwhile: removed as what it is now.
      if (errno != ELOOP && errno != ENOTDIR) return fail();
    }
    return remove_file(entry.name);
  }

  int enter(Descriptor child, const std::string &name) {
    Identity id;
    if (int rc = identify(child.get(), "", AT_EMPTY_PATH, &id)) return rc;
    if (crosses_mount(id)) {
      keep(levels_.back(), name);
      return 0;
    }
    Level level;
    level.identity = id;
    level.name = name;
    levels_.push_back(std::move(level));
    current_ = std::move(child);
    return 0;
  }

  int remove_file(const std::string &name) {
    for (int failures = 1;; ++failures) {
      if (calls.unlinkat(current_.get(), name.c_str(), 0) == 0) return 0;
      int error = fail();
      if (error == ENOENT) return 0;  // gone meanwhile
      // A file mounted over is busy for as long as the mount stays.
      Identity id;
      if (error == EBUSY && identify(current_.get(), name.c_str(), AT_SYMLINK_NOFOLLOW, &id) == 0 &&
          crosses_mount(id)) {
        keep(levels_.back(), name);
        return 0;
      }
      if (!retry_(error, failures)) return fail_with(error);
    }
  }

  // Climbs out of the emptied current directory and removes it, unless
  // something inside stays.
  int leave() {
    if (levels_.size() == 1) {
      levels_.pop_back();
      current_ = Descriptor();
      return 0;
    }
    int fd = calls.openat(current_.get(), "..", kDirectoryFlags, 0);
    if (fd < 0) return fail();
    Descriptor up(fd);
    Identity id;
    if (int rc = identify(fd, "", AT_EMPTY_PATH, &id)) return rc;
    // Moved elsewhere meanwhile: the directory the walk came from is no
    // longer above it, and the walk goes no further up.
    if (!id.same_file(levels_[levels_.size() - 2].identity)) return fail_with(ENOENT);
    current_ = std::move(up);
    std::string name = std::move(levels_.back().name);
    bool stays = !levels_.back().kept.empty();
    levels_.pop_back();
    if (stays) {
      keep(levels_.back(), name);
      return 0;
    }
    // Tried twice; a directory already gone counts as removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (calls.unlinkat(current_.get(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return 0;
    }
    return fail();
  }

  RetryRemoval retry_;
  Descriptor current_;  // the directory of levels_.back()
  std::vector<Level> levels_;
  Identity top_;
  bool kept_any_ = false;
};

}  // namespace

int remove_tree(const char *path, bool follow_top, RetryRemoval retry) noexcept {
  try {
    return TreeRemover(retry).run(path, follow_top);
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

}  // namespace zudiri::sys
