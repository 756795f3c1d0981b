// Test helpers: a fresh temporary directory per test (alone, or as a
// fixture that may also change into it), and a child process that runs a
// piece of code and reports back through pipes.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Test suites named after library calls keep their names.
#undef CreateDirectory
#undef RemoveDirectory
#undef ShellExecute
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "files.h"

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
    root_ = path_;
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
  std::string path(const std::string &name) const { return *this / name; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
  // The directory as a std::filesystem::path, for building paths with "/".
  const std::filesystem::path &root() const { return root_; }

  // Writes `text` into the file `name` (relative to the directory).
  std::string write(const std::string &name, const std::string &text = "x") const {
    std::string full = *this / name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    write_file(full, text);
    return full;
  }
  // Copies the file at `source` (a fixture, say) in as `name`.
  std::string copy_in(const std::string &source, const std::string &name) const {
    return write(name, read_file(source));
  }
  std::string mkdir(const std::string &name) const {
    std::string full = *this / name;
    std::filesystem::create_directories(full);
    return full;
  }
  // The names in the directory: what a call left behind (a work file, say).
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(root_))
      found.insert(entry.path().filename().string());
    return found;
  }

 private:
  std::string path_;
  std::filesystem::path root_;
};

// Sets an environment variable, or removes it for NULL.
inline void set_env(const char *name, const char *value) {
#ifdef _WIN32
  ::_putenv_s(name, value != nullptr ? value : "");  // "" removes it
#else
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// An environment variable set (or removed, for NULL) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    set_env(name, value);
  }
  ~ScopedEnv() { set_env(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A child process that runs a registered body and reports back through
// pipes. The body calls channel.ready() once it has done its setup and may
// wait for channel.wait_release(); the parent waits for ready() in the
// constructor. The child ends with the body's return value as its exit code.
// On POSIX systems the child is forked; on Windows the test program runs
// itself again and the body's registration, run as the program starts,
// recognises the request in the environment and runs in its place.
#define ZUDIRI_CHILD_BODY(name)                                                      \
  int name(const std::string &argument, const zudiri_test::Child::Channel &channel); \
  const zudiri_test::ChildBody name##_registration(#name, name);                     \
  int name([[maybe_unused]] const std::string &argument,                             \
           [[maybe_unused]] const zudiri_test::Child::Channel &channel)

class Child {
 public:
#ifdef _WIN32
  using Handle = void *;
#else
  using Handle = int;
#endif
  struct Channel {
    Handle ready_end;
    Handle release_end;
    void ready() const {
      char c = 1;
#ifdef _WIN32
      DWORD wrote = 0;
      ::WriteFile(ready_end, &c, 1, &wrote, nullptr);
#else
      (void)!::write(ready_end, &c, 1);
#endif
    }
    // Blocks until the parent calls release() (or ends).
    void wait_release() const {
      char c;
#ifdef _WIN32
      DWORD got = 0;
      ::ReadFile(release_end, &c, 1, &got, nullptr);
#else
      (void)!::read(release_end, &c, 1);
#endif
    }
  };
  using Body = int (*)(const std::string &argument, const Channel &channel);

  // Runs the body registered as `name` with `argument` in a new process.
  Child(const char *name, const std::string &argument = "") {
    Body body = bodies()[name];
    if (body == nullptr) std::abort();
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE ready[2], release[2];
    if (!::CreatePipe(&ready[0], &ready[1], &inherit, 0) ||
        !::CreatePipe(&release[0], &release[1], &inherit, 0))
      std::abort();
    ::SetHandleInformation(ready[0], HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(release[1], HANDLE_FLAG_INHERIT, 0);
    char program[MAX_PATH];
    DWORD length = ::GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) std::abort();
    std::string request = std::string(name) + "|" +
                          std::to_string(reinterpret_cast<uintptr_t>(ready[1])) + "|" +
                          std::to_string(reinterpret_cast<uintptr_t>(release[0])) + "|" + argument;
    std::string line = std::string("\"") + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The request travels in the environment the child inherits.
    ::SetEnvironmentVariableA(kRequestVariable, request.c_str());
    bool started = ::CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &startup, &process_) != 0;
    ::SetEnvironmentVariableA(kRequestVariable, nullptr);
    ::CloseHandle(ready[1]);
    ::CloseHandle(release[0]);
    if (!started) std::abort();
    ready_ = ready[0];
    release_ = release[1];
    char c;
    DWORD got = 0;
    ::ReadFile(ready_, &c, 1, &got, nullptr);
#else
    start([&](const Channel &channel) { return body(argument, channel); });
#endif
  }
#ifndef _WIN32
  // A forked child that runs `body` (POSIX systems only).
  explicit Child(const std::function<int(const Channel &)> &body) { start(body); }
#endif
  ~Child() {
    release();
    wait();
#ifdef _WIN32
    ::CloseHandle(ready_);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
#else
    ::close(ready_);
#endif
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

#ifdef _WIN32
  int32_t pid() const { return static_cast<int32_t>(process_.dwProcessId); }
  void release() {
    if (release_ != nullptr) {
      ::CloseHandle(release_);
      release_ = nullptr;
    }
  }
  // Ends the child at once.
  void kill() { ::TerminateProcess(process_.hProcess, 137); }
  // The exit code (once; later calls return it again).
  int wait() {
    if (!waited_) {
      ::WaitForSingleObject(process_.hProcess, INFINITE);
      DWORD code = 0;
      ::GetExitCodeProcess(process_.hProcess, &code);
      status_ = static_cast<int>(code);
      waited_ = true;
    }
    return status_;
  }
  int exit_code() { return wait(); }
  bool running() { return !waited_ && ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
#else
  pid_t pid() const { return pid_; }
  void release() {
    if (release_ >= 0) {
      ::close(release_);
      release_ = -1;
    }
  }
  void kill() { ::kill(pid_, SIGKILL); }
  // The raw wait status (once; later calls return it again).
  int wait() {
    if (!waited_) {
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      waited_ = true;
    }
    return status_;
  }
  bool running() {
    if (waited_) return false;
    pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) waited_ = true;
    return done == 0;
  }
  // The exit code; -1 when a signal ended the child.
  int exit_code() {
    int status = wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
#endif

  static std::map<std::string, Body> &bodies() {
    static std::map<std::string, Body> registered;
    return registered;
  }
  static constexpr const char *kRequestVariable = "ZUDIRI_TEST_CHILD";

 private:
#ifdef _WIN32
  PROCESS_INFORMATION process_{};
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
#else
  void start(const std::function<int(const Channel &)> &body) {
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
  pid_t pid_ = -1;
  int ready_ = -1;
  int release_ = -1;
#endif
  int status_ = 0;
  bool waited_ = false;
};

// Registers a child body by name. On Windows, in a process started as that
// body's child, it runs the body and ends the process right here, before
// the test program's main.
class ChildBody {
 public:
  ChildBody(const char *name, Child::Body body) {
    Child::bodies()[name] = body;
#ifdef _WIN32
    const char *request = std::getenv(Child::kRequestVariable);
    if (request == nullptr) return;
    std::string text = request;
    size_t first = text.find('|'), second = text.find('|', first + 1),
           third = text.find('|', second + 1);
    if (third == std::string::npos || text.substr(0, first) != name) return;
    auto handle = [&](size_t from, size_t to) {
      return reinterpret_cast<HANDLE>(
          static_cast<uintptr_t>(std::stoull(text.substr(from + 1, to - from - 1))));
    };
    Child::Channel channel{handle(first, second), handle(second, third)};
    int code = body(text.substr(third + 1), channel);
    std::fflush(nullptr);
    std::_Exit(code);
#endif
  }
};

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How long the child body `name` takes with `argument`, from its ready()
// to its end, in microseconds: the span a test kills it within.
inline long child_run_microseconds(const char *name, const std::string &argument) {
  Child timed(name, argument);
  auto start = std::chrono::steady_clock::now();
  timed.wait();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

}  // namespace zudiri_test
