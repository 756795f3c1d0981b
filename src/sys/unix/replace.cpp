#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/calls.h"

namespace zudiri::sys {

struct ReplaceTarget {
  int directory = -1;
  std::string name;
  bool exists = false;
  struct stat status = {};

  ~ReplaceTarget() {
    if (directory >= 0) ::close(directory);
  }
};

namespace {

// Closes a descriptor on every way out.
struct Descriptor {
  int fd;
  explicit Descriptor(int d) : fd(d) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
};

// The path the kernel reached when it opened `fd`.
int opened_path(int fd, std::string *path) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n < 0) return fail();
  if (static_cast<size_t>(n) >= sizeof buffer) return fail_with(ENAMETOOLONG);
  path->assign(buffer, static_cast<size_t>(n));
  return 0;
}

int kind_error(const struct stat &st) {
  if (S_ISREG(st.st_mode)) return 0;
  return fail_with(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
}

// Splits `path` into the directory that holds its last component and that
// component, and opens the directory.
int open_holder(const std::string &path, ReplaceTarget *target) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  target->name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (target->name.empty() || target->name == "." || target->name == "..") return fail_with(EISDIR);
  // Reading is needed only to flush the directory; without it the walk
  // still works relative to the directory.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail();
  target->directory = fd;
  return 0;
}

int find_target(const char *path, ReplaceTarget *target) {
  Descriptor file(::open(path, O_PATH | O_CLOEXEC));
  if (file.fd < 0) {
    if (errno != ENOENT) return fail();
    struct stat st;
    // A name that exists but leads nowhere is a dangling link.
    if (::lstat(path, &st) == 0) return fail_with(S_ISLNK(st.st_mode) ? ENOENT : EAGAIN);
    if (int rc = open_holder(path, target)) return rc;
    target->exists = false;
    return 0;
  }
  if (::fstat(file.fd, &target->status) != 0) return fail();
  if (int rc = kind_error(target->status)) return rc;
  std::string resolved;
  struct stat st;
  if (::lstat(path, &st) == 0 && !S_ISLNK(st.st_mode)) {
    resolved = path;
  } else if (int rc = opened_path(file.fd, &resolved)) {
    return rc;
  }
  if (int rc = open_holder(resolved, target)) return rc;
  // The name must still lead to the file that was opened.
  if (::fstatat(target->directory, target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      st.st_dev != target->status.st_dev || st.st_ino != target->status.st_ino)
    return fail_with(EAGAIN);
  target->exists = true;
  return 0;
}

}  // namespace

int open_replace_target(const char *path, ReplaceTarget **target) noexcept {
  *target = nullptr;
  try {
    // A file renamed or created while it is looked up is looked up again.
    for (int attempt = 0;; ++attempt) {
      auto found = std::make_unique<ReplaceTarget>();
      int rc = find_target(path, found.get());
      if (rc == 0) {
        *target = found.release();
        return 0;
      }
      if (rc != EAGAIN || attempt == 2) return fail_with(rc);
    }
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

void close_replace_target(ReplaceTarget *target) noexcept {
  int saved = errno;
  delete target;
  errno = saved;
}

bool replace_target_exists(const ReplaceTarget *target) noexcept { return target->exists; }

const char *replace_target_name(const ReplaceTarget *target) noexcept {
  return target->name.c_str();
}

int create_work_file(ReplaceTarget *target, const char *name, std::FILE **stream) noexcept {
  *stream = nullptr;
  int fd = calls.openat(target->directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
  if (fd < 0) return fail();
  std::FILE *f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    int e = fail();
    ::close(fd);
    ::unlinkat(target->directory, name, 0);
    return fail_with(e);
  }
  *stream = f;
  return 0;
}

int remove_work_file(ReplaceTarget *target, const char *name) noexcept {
  return calls.unlinkat(target->directory, name, 0) == 0 ? 0 : fail();
}

int prepare_work_file(ReplaceTarget *target, std::FILE *stream, unsigned new_mode) noexcept {
  int fd = ::fileno(stream);
  mode_t mode = static_cast<mode_t>(new_mode & 07777);
  if (target->exists) {
    const struct stat &old = target->status;
    mode = old.st_mode & 07777;
    struct stat work;
    if (::fstat(fd, &work) != 0) return fail();
    // Another owner's program must never become a setuid program of ours:
    // where the owner cannot be given back (no right to, or an owner this
    // system cannot name), the setuid and setgid bits go.
    if ((work.st_uid != old.st_uid || work.st_gid != old.st_gid) &&
        calls.fchown(fd, old.st_uid, old.st_gid) != 0) {
      mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
      // A member of the file's group keeps it for the group; otherwise the
      // group bits now name the writer's own group, which gets no more than
      // everyone else (its members were never meant to read the file).
      if (work.st_gid != old.st_gid && calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= static_cast<mode_t>(~S_IRWXG | ((mode & S_IRWXO) << 3));
    }
  }
  // After the owner: a change of owner clears the setuid and setgid bits.
  if (calls.fchmod(fd, mode) != 0) return fail();
  if (std::fflush(stream) != 0) return fail();
  if (calls.fsync(fd) != 0) return fail();
  return 0;
}

int commit_work_file(ReplaceTarget *target, const char *name, bool no_replace) noexcept {
  int dir = target->directory;
  const char *to = target->name.c_str();
  if (!no_replace) {
    if (calls.renameat(dir, name, dir, to) != 0) return fail();
  } else if (calls.renameat2(dir, name, dir, to, RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail();
    // No such rename on this file system: a hard link never replaces either.
    if (calls.linkat(dir, name, dir, to, 0) != 0) return fail();
    calls.unlinkat(dir, name, 0);
  }
  // The new file is in place: a directory that cannot be flushed now only
  // risks the old text after a crash, which the caller cannot mend.
  calls.fsync(dir);
  return 0;
}

int own_files_named(ReplaceTarget *target, const std::string &prefix,
                    std::vector<std::string> *names) noexcept {
  names->clear();
  // Not through the call table: a tidy-up that cannot read the directory
  // changes nothing and fails nothing.
  int fd = ::openat(target->directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail();
  DIR *stream = ::fdopendir(fd);
  if (stream == nullptr) {
    int error = fail();
    ::close(fd);
    return fail_with(error);
  }
  std::unique_ptr<DIR, int (*)(DIR *)> dir(stream, ::closedir);
  try {
    uid_t user = ::geteuid();
    while (struct dirent *entry = ::readdir(stream)) {
      if (!std::string_view(entry->d_name).starts_with(prefix)) continue;
      struct stat st;
      if (::fstatat(target->directory, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode) || st.st_uid != user || st.st_nlink != 1)
        continue;
      names->emplace_back(entry->d_name);
    }
  } catch (...) {
    return fail_with(ENOMEM);
  }
  return 0;
}

unsigned default_file_mode() noexcept { return 0666u & ~creation_mask(); }

int remove_file(const char *path) noexcept { return ::unlink(path) == 0 ? 0 : fail(); }

int move_within_file_system(const char *from, const char *to) noexcept {
  struct stat source;
  if (::lstat(from, &source) != 0) return fail();
  if (!S_ISREG(source.st_mode)) return fail_with(EXDEV);
  ReplaceTarget *target = nullptr;
  if (int rc = open_replace_target(to, &target)) return rc;
  std::unique_ptr<ReplaceTarget> owner(target);
  struct stat holder;
  if (::fstat(target->directory, &holder) != 0) return fail();
  if (holder.st_dev != source.st_dev) return fail_with(EXDEV);
  // A rename between two links of one file changes nothing: the move only
  // has to drop the source's name.
  if (target->exists && target->status.st_dev == source.st_dev &&
      target->status.st_ino == source.st_ino)
    return ::unlink(from) == 0 ? 0 : fail();
  if (calls.renameat(AT_FDCWD, from, target->directory, target->name.c_str()) != 0) return fail();
  calls.fsync(target->directory);
  return 0;
}

}  // namespace zudiri::sys
