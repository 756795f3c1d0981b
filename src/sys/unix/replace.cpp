#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/attributes.h"
#include "sys/unix/calls.h"
#include "sys/unix/internal.h"
#include "sys/unix/safe_path.h"

namespace zudiri::sys {

struct ReplaceTarget {
  int directory = -1;
  std::string name;
  bool exists = false;
  struct stat status = {};
  int file = -1;  // the target as locked and read, when it exists
  int lock = -1;  // the rewrite lock beside it, while held
  std::string lock_name;

  ~ReplaceTarget() {
    release_lock();
    if (file >= 0) ::close(file);
    if (directory >= 0) ::close(directory);
  }
  void release_lock() noexcept;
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

int kind_error(const struct stat &st) {
  if (S_ISREG(st.st_mode)) return 0;
  return fail_with(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
}

constexpr int kTidyBudget = 4096;
constexpr time_t kAbandonedAfterSeconds = 10;

bool same_identity(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int open_replace_target(const char *path, ReplaceTarget **target) noexcept {
  *target = nullptr;
  try {
    SafePath found;
    if (int rc = resolve_safely(path, &found)) return rc;
    if (found.exists && kind_error(found.status) != 0) return errno;
    auto made = std::make_unique<ReplaceTarget>();
    made->directory = std::exchange(found.directory, -1);
    made->name = std::move(found.name);
    made->exists = found.exists;
    made->status = found.status;
    *target = made.release();
    return 0;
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
  // Held while the work file is written: a tidy-up elsewhere (even in
  // another PID namespace, where process ids mean nothing) sees it is alive.
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &range);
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

int remove_abandoned_work_file(ReplaceTarget *target, const char *name) noexcept {
  Descriptor fd(
      ::openat(target->directory, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.fd < 0) return fail();
  struct stat st;
  if (::fstat(fd.fd, &st) != 0) return fail();
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return fail_with(EPERM);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  if (::fcntl(fd.fd, F_OFD_SETLK, &range) != 0) return fail_with(EBUSY);  // its writer lives
  // A writer takes its lock just after making the file: a file that young
  // may be one whose writer has not got there yet.
  if (st.st_mtim.tv_sec > ::time(nullptr) - kAbandonedAfterSeconds) return fail_with(EBUSY);
  struct stat named;
  if (::fstatat(target->directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_identity(st, named))
    return fail_with(EAGAIN);
  return calls.unlinkat(target->directory, name, 0) == 0 ? 0 : fail();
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
  if (target->exists && target->file >= 0) {
    // After the mode, which rewrites the ACL's mask. A locked rewrite holds
    // the very file it read.
    if (int rc = carry_attributes(target->file, fd)) return rc;
  } else if (target->exists) {
    // A writer that may not read the old file (a copy over it) still
    // carries its ACL.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descriptor now(::openat(target->directory, target->name.c_str(), O_RDONLY | flags));
    if (now.fd < 0 && errno == EACCES)
      now.fd = ::openat(target->directory, target->name.c_str(), O_PATH | flags);
    if (now.fd < 0) return fail();
    struct stat st;
    if (::fstat(now.fd, &st) != 0) return fail();
    if (st.st_dev != target->status.st_dev || st.st_ino != target->status.st_ino)
      return fail_with(EAGAIN);
    if (int rc = carry_attributes(now.fd, fd)) return rc;
  }
  if (std::fflush(stream) != 0) return fail();
  if (calls.fsync(fd) != 0) return fail();
  return 0;
}

int commit_work_file(ReplaceTarget *target, const char *name, bool no_replace) noexcept {
  int dir = target->directory;
  const char *to = target->name.c_str();
  // The name must still lead to the file the new text was made from (or
  // still to none): if anyone renamed or swapped it meanwhile, this text
  // belongs to another file and must not land here.
  struct stat now;
  if (::fstatat(dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!target->exists) return fail_with(EEXIST);
    if (!same_identity(now, target->status)) return fail_with(EAGAIN);
  } else if (errno != ENOENT) {
    return fail();
  } else if (target->exists) {
    return fail_with(EAGAIN);
  }
  if (!target->exists) no_replace = true;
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

int own_files_named(ReplaceTarget *target, bool (*wanted)(std::string_view name),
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
    // A directory that others filled with names must not slow every
    // rewrite: the tidy-up looks at a bounded number of entries.
    int budget = kTidyBudget;
    while (struct dirent *entry = ::readdir(stream)) {
      if (--budget < 0) break;
      if (!wanted(entry->d_name)) continue;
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

// ---- the rewrite lock ------------------------------------------------------
//
// Writers of one file serialise on a lock file beside it, never on the file
// itself: anyone who may read a file can hold a lock on it, and so could
// stall its writers. Only those who may create files in the directory can
// make the lock file, and it is readable by those who may write the target.
// The holder removes it before letting go, so nothing stays behind; a
// waiter that got the lock on a name that was removed meanwhile tries
// again. A killed holder's lock goes with its process; a child that a
// holder forks keeps only a lock on a file that no longer has a name. Not
// through the call table: its failures are the replacement's to test.

namespace {

constexpr std::string_view kLockEnd = ".zolock";
constexpr int kFirstPauseMs = 1;
constexpr int kLongestPauseMs = 50;

bool lock_owner_trusted(const ReplaceTarget &t, uid_t owner) {
  return owner == ::geteuid() || owner == 0 || (t.exists && owner == t.status.st_uid);
}

// Those who may write the target may open its lock file; no one else.
mode_t lock_mode(const ReplaceTarget &t) {
  mode_t mode = S_IRUSR | S_IWUSR;
  if (t.exists && (t.status.st_mode & S_IWGRP) != 0) mode |= S_IRGRP | S_IWGRP;
  if (t.exists && (t.status.st_mode & S_IWOTH) != 0) mode |= S_IROTH | S_IWOTH;
  return mode;
}

// One attempt: 0 when held, EAGAIN while another writer holds it.
int try_lock(ReplaceTarget *t) {
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  bool made = true;
  int fd = ::openat(t->directory, t->lock_name.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = ::openat(t->directory, t->lock_name.c_str(), flags, 0);
    // Another user's writer made it for its own: busy until it is gone.
    if (fd < 0 && (errno == EACCES || errno == ENOENT)) return EAGAIN;
  }
  if (fd < 0) return errno == ELOOP ? fail_with(EPERM) : fail();
  Descriptor held(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail();
  if (st.st_nlink == 0) return EAGAIN;  // its holder removed it as it let go
  // Something others planted under the lock's name is not a lock.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !lock_owner_trusted(*t, st.st_uid))
    return fail_with(EPERM);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &range) != 0)
    return errno == EAGAIN || errno == EACCES || errno == EINTR ? EAGAIN : fail();
  struct stat named;
  if (::fstatat(t->directory, t->lock_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_identity(st, named))
    return EAGAIN;  // its holder removed it as it let go
  if (made) {
    ::fchmod(fd, lock_mode(*t));
    if (::geteuid() == 0 && t->exists) {
      [[maybe_unused]] int owned = ::fchown(fd, t->status.st_uid, t->status.st_gid);
    }
  }
  t->lock = held.fd;
  held.fd = -1;
  return 0;
}

// Opens the target as it stands now: the file read is the file replaced.
int open_current(ReplaceTarget *t) {
  if (t->file >= 0) ::close(t->file);
  t->file = -1;
  Descriptor found(::openat(t->directory, t->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (found.fd < 0) {
    if (errno != ENOENT) return fail();
    t->exists = false;
    return 0;
  }
  struct stat st;
  if (::fstat(found.fd, &st) != 0) return fail();
  // Made a link since the path was resolved: someone is steering.
  if (S_ISLNK(st.st_mode)) return fail_with(EAGAIN);
  if (int rc = kind_error(st)) return rc;
  // Reopened through the descriptor, not the name: only the file looked at
  // is opened, and a FIFO swapped in could not block the open anyway.
  std::string again = "/proc/self/fd/" + std::to_string(found.fd);
  int fd = ::open(again.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail();
  t->file = fd;
  t->exists = true;
  t->status = st;
  return 0;
}

}  // namespace

void ReplaceTarget::release_lock() noexcept {
  if (lock < 0) return;
  int saved = errno;
  struct stat held;
  struct stat named;
  // Only this writer's own lock file goes; one made by the next stays.
  if (::fstat(lock, &held) == 0 &&
      ::fstatat(directory, lock_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_identity(held, named))
    ::unlinkat(directory, lock_name.c_str(), 0);
  ::close(lock);
  lock = -1;
  errno = saved;
}

int lock_replace_target(ReplaceTarget *target, int timeout_ms) noexcept {
  try {
    if (target->name.size() + kLockEnd.size() > NAME_MAX) return fail_with(ENAMETOOLONG);
    target->lock_name = target->name + std::string(kLockEnd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int pause = kFirstPauseMs;
    for (;;) {
      int rc = try_lock(target);
      if (rc == 0) break;
      if (rc != EAGAIN) return fail_with(rc);
      if (std::chrono::steady_clock::now() >= deadline) return fail_with(ETIMEDOUT);
      sleep_ms(pause);
      pause = pause * 2 > kLongestPauseMs ? kLongestPauseMs : pause * 2;
    }
    if (int rc = open_current(target)) {
      target->release_lock();
      return fail_with(rc);
    }
    return 0;
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

int read_replace_target(ReplaceTarget *target, std::FILE **stream) noexcept {
  *stream = nullptr;
  if (target->file < 0) return fail_with(ENOENT);
  int fd = ::fcntl(target->file, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail();
  // The duplicate shares the offset: each read starts from the top.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    int error = fail();
    ::close(fd);
    return fail_with(error);
  }
  std::FILE *f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    int error = fail();
    ::close(fd);
    return fail_with(error);
  }
  *stream = f;
  return 0;
}

}  // namespace zudiri::sys
