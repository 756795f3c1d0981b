// The kernel follows links by itself only in sticky directories with the
// care this needs (fs.protected_symlinks); a rewrite run as root in a
// directory that another user owns could otherwise be led, between two
// looks at a name, to any file on the system. So the walk opens each
// component itself with O_NOFOLLOW and judges each step, as systemd's
// CHASE_SAFE does, on every step rather than in sticky directories only.
#include "sys/unix/safe_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/failure.h"

namespace zudiri::sys {

SafePath::~SafePath() {
  if (directory >= 0) ::close(directory);
}

namespace {

constexpr int kMaxLinks = 40;

bool trusted(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void push_components(std::string_view text, std::deque<std::string> &todo) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    auto slash = text.find('/');
    std::string_view part = text.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_front(std::move(*it));
}

int open_start(bool absolute, Fd &dir, struct stat &st) {
  dir.reset(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) return fail();
  return 0;
}

// The holder stays open for reading where it may be, so that a rename into
// it can be flushed.
int open_holder(Fd &dir) {
  int fd = ::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) dir.reset(fd);
  return 0;
}

struct LinkCheck {
  uid_t owner;
  size_t left;  // components still to walk when the link's own are done
};

}  // namespace

bool unsafe_step(const struct stat &from, const struct stat &to) noexcept {
  return !trusted(from.st_uid) && from.st_uid != to.st_uid;
}

int resolve_safely(const char *path, SafePath *out) noexcept try {
  if (path == nullptr || *path == '\0') return fail_with(ENOENT);
  std::string_view whole(path);
  if (whole.size() >= PATH_MAX) return fail_with(ENAMETOOLONG);
  Fd dir;
  struct stat dir_st;
  if (int rc = open_start(whole.front() == '/', dir, dir_st)) return rc;
  std::deque<std::string> todo;
  push_components(whole, todo);
  if (todo.empty() || whole.back() == '/') {
    // Names a directory, never a file to write.
    return fail_with(EISDIR);
  }
  std::vector<LinkCheck> links;
  int followed = 0;
  while (!todo.empty()) {
    std::string name = std::move(todo.front());
    todo.pop_front();
    bool last = todo.empty();
    if (name.size() > NAME_MAX) return fail_with(ENAMETOOLONG);
    Fd child(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (child.get() < 0) {
      if (errno != ENOENT || !last) return fail();
      // A link whose target is missing could lead anywhere: no new file.
      if (!links.empty()) return fail_with(ENOENT);
      if (name == "..") return fail_with(EISDIR);
      // What is made here would be the caller's in a directory whose owner
      // could swap it for anything the next moment.
      if (!trusted(dir_st.st_uid)) return fail_with(EPERM);
      open_holder(dir);
      out->directory = dir.release();
      out->name = std::move(name);
      out->exists = false;
      return 0;
    }
    struct stat st;
    if (::fstat(child.get(), &st) != 0) return fail();
    // Going up leaves a directory for its parent: the same rule holds.
    if (unsafe_step(dir_st, st)) return fail_with(EPERM);
    if (S_ISLNK(st.st_mode)) {
      if (++followed > kMaxLinks) return fail_with(ELOOP);
      char target[PATH_MAX];
      ssize_t n = ::readlinkat(child.get(), "", target, sizeof target);
      if (n < 0) return fail();
      if (static_cast<size_t>(n) >= sizeof target) return fail_with(ENAMETOOLONG);
      std::string_view text(target, static_cast<size_t>(n));
      if (text.empty()) return fail_with(ENOENT);
      links.push_back({st.st_uid, todo.size()});
      if (text.front() == '/' && open_start(true, dir, dir_st) != 0) return fail();
      push_components(text, todo);
      // A link to "." or "/" names the directory itself.
      if (todo.size() == links.back().left) return fail_with(EISDIR);
      continue;
    }
    // Where the components a link brought are used up, the link's owner
    // must own what it led to.
    while (!links.empty() && links.back().left == todo.size()) {
      if (!trusted(links.back().owner) && links.back().owner != st.st_uid) return fail_with(EPERM);
      links.pop_back();
    }
    if (last) {
      if (name == "..") return fail_with(EISDIR);
      open_holder(dir);
      out->directory = dir.release();
      out->name = std::move(name);
      out->exists = true;
      out->status = st;
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return fail_with(ENOTDIR);
    // O_PATH descriptors of directories serve the *at calls.
    dir.reset(child.release());
    dir_st = st;
  }
  return fail_with(ENOENT);
} catch (...) {
  return fail_with(ENOMEM);
}

}  // namespace zudiri::sys
