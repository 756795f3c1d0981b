// Test helpers: a fresh temporary directory per test, and (on POSIX
// systems) a child process that runs a piece of code and reports back
// through pipes.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace zudiri_test {

class ScratchDir {
 public:
  ScratchDir() : ScratchDir(std::filesystem::temp_directory_path().string()) {}
  // A scratch directory inside `parent` (another file system, say).
  explicit ScratchDir(const std::string &parent) {
#ifdef _WIN32
    // create_directory answers false for a name that exists: draw again.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      if (attempt == 100) std::abort();
      auto candidate =
          std::filesystem::path(parent) / ("zudiri-" + std::to_string(random() % 1000000000u));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = candidate.string();
        break;
      }
    }
#else
    std::string pattern = parent + "/zudiri-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
#endif
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  // Writes `text` into the file `name` (relative to the directory).
  std::string write(const std::string &name, const std::string &text = "x") const {
    std::string full = *this / name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full;
  }
  std::string mkdir(const std::string &name) const {
    std::string full = *this / name;
    std::filesystem::create_directories(full);
    return full;
  }

 private:
  std::string path_;
};

// The whole content of a file, as bytes ("" when it cannot be read).
inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifndef _WIN32
// A forked child: runs `body`, which calls ready() once it has done its
// setup and may wait for release(); the parent waits for ready() in the
// constructor. The child ends with body's return value as its exit code.
class Child {
 public:
  struct Channel {
    int ready_fd;
    int release_fd;
    void ready() const {
      char c = 1;
      (void)!::write(ready_fd, &c, 1);
    }
    // Blocks until the parent calls release() (or ends).
    void wait_release() const {
      char c;
      (void)!::read(release_fd, &c, 1);
    }
  };

  explicit Child(const std::function<int(const Channel &)> &body) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int code = body(Channel{ready[1], release[0]});
      ::_exit(code);
    }
    ::close(ready[1]);
    ::close(release[0]);
    ready_ = ready[0];
    release_ = release[1];
    char c;
    (void)!::read(ready_, &c, 1);
  }
  ~Child() {
    release();
    wait();
    ::close(ready_);
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t pid() const { return pid_; }
  void release() {
    if (release_ >= 0) {
      ::close(release_);
      release_ = -1;
    }
  }
  // The raw wait status (once; later calls return it again).
  int wait() {
    if (!waited_) {
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      waited_ = true;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  int release_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

#endif  // !_WIN32

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace zudiri_test
