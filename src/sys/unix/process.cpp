// Processes: this one's id, signals and stop events for others, the shell,
// and detached programs.
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

int32_t process_id() noexcept { return static_cast<int32_t>(getpid()); }

namespace {

int set_stop_event(int32_t pid) noexcept {
  // The stop event of process 1234 is the named semaphore "/zoevent1234".
  char name[32];
  std::snprintf(name, sizeof name, "/zoevent%d", static_cast<int>(pid));
  sem_t *event = ::sem_open(name, 0);
  if (event == SEM_FAILED) {
    errno = ENOENT;
    return ENOENT;
  }
  ::sem_post(event);
  ::sem_close(event);
  return 0;
}

}  // namespace

int signal_process(int32_t pid, int signal) noexcept {
  // The stop event asks the process to stop its own way; without one the
  // signal does.
  if ((signal == 2 || signal == 15) && pid > 0 && set_stop_event(pid) == 0) return 0;
  // 0 and negative ids address process groups or every process.
  if (pid <= 0) {
    errno = EINVAL;
    return EINVAL;
  }
  if (::kill(static_cast<pid_t>(pid), signal) == 0) return 0;
  return errno != 0 ? errno : ESRCH;
}

namespace {

// What the helper processes of spawn_detached tell the caller: the
// program's process id, and the cause when it could not be started.
struct SpawnReport {
  int32_t pid;
  int32_t error;
};

void write_report(int fd, int32_t pid, int32_t error) noexcept {
  SpawnReport report{pid, error};
  // One write below PIPE_BUF is atomic; nothing can be done if it fails.
  ssize_t ignored = ::write(fd, &report, sizeof report);
  (void)ignored;
}

// Closes every descriptor from 3 up except `keep`, without allocating.
void close_from_three(int keep) noexcept {
  auto k = static_cast<unsigned>(keep);
  bool done = (k == 3 || ::close_range(3, k - 1, 0) == 0) && ::close_range(k + 1, UINT_MAX, 0) == 0;
  if (done) return;
  for (int fd = 3; fd < 65536; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// Runs in the grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void start_program(const char *path, char *const argv[], int null_fd, int report_fd,
                                const sigset_t *no_signals) noexcept {
  ::setsid();
  // The program starts with every signal at its default and none blocked:
  // what the caller ignores or blocks for itself (an ignored SIGTERM would
  // survive the exec) is not handed on. Signals stay blocked until then, so
  // no handler of the caller runs in this copy of it.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  // Keep both descriptors clear of 0..2 before those are replaced.
  if (report_fd < 3) report_fd = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 3);
  if (null_fd < 3) null_fd = ::fcntl(null_fd, F_DUPFD_CLOEXEC, 3);
  if (report_fd < 0 || null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 ||
      ::dup2(null_fd, 2) < 0) {
    int error = errno;
    if (report_fd >= 0) write_report(report_fd, static_cast<int32_t>(::getpid()), error);
    ::_exit(127);
  }
  close_from_three(report_fd);
  ::sigprocmask(SIG_SETMASK, no_signals, nullptr);
  ::execve(path, argv, environ);
  write_report(report_fd, static_cast<int32_t>(::getpid()), errno != 0 ? errno : ENOEXEC);
  ::_exit(127);
}

}  // namespace

int run_shell(const char *command, int *status) noexcept {
  if (std::system(nullptr) == 0) return fail_with(ENOENT);
  int raw = std::system(command);
  if (raw == -1) return fail();
  if (WIFEXITED(raw)) {
    *status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    *status = 128 + WTERMSIG(raw);
  } else {
    *status = raw;
  }
  return 0;
}

int find_program(const char *name, std::string *path) {
  if (name == nullptr || *name == '\0') return fail_with(ENOENT);
  if (std::strchr(name, '/') != nullptr) {
    *path = name;
    return 0;
  }
  const char *search = std::getenv("PATH");
  std::string dirs = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
  int cause = ENOENT;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) {
        *path = std::move(candidate);
        return 0;
      }
      cause = EACCES;
    }
    start = end + 1;
  }
  return fail_with(cause);
}

int spawn_detached(const std::string &path, const std::vector<std::string> &arguments,
                   int32_t *pid) {
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return fail();
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    int e = fail();
    ::close(null_fd);
    return fail_with(e);
  }
  // Every signal stays blocked from the fork until the program's exec, so
  // that no handler of the caller runs in the helper processes.
  sigset_t all_signals, no_signals, caller_mask;
  ::sigfillset(&all_signals);
  ::sigemptyset(&no_signals);
  ::pthread_sigmask(SIG_SETMASK, &all_signals, &caller_mask);
  // Two forks: the middle process ends at once and is reaped here, so the
  // program is adopted by init and never becomes the caller's zombie.
  // _Fork runs none of the caller's fork handlers, whose work (taking their
  // locks, for one) has no place between fork and exec.
  pid_t middle = ::_Fork();
  if (middle == 0) {
    ::close(pipe_fds[0]);
    pid_t program = ::_Fork();
    if (program == 0) {
      start_program(path.c_str(), argv.data(), null_fd, pipe_fds[1], &no_signals);
    }
    write_report(pipe_fds[1], static_cast<int32_t>(program), program < 0 ? errno : 0);
    ::_exit(0);
  }
  int fork_error = middle < 0 ? fail() : 0;
  ::pthread_sigmask(SIG_SETMASK, &caller_mask, nullptr);
  ::close(pipe_fds[1]);
  ::close(null_fd);
  if (middle < 0) {
    ::close(pipe_fds[0]);
    return fail_with(fork_error);
  }
  // The pipe closes on exec, so end of file means the program is running;
  // a report with an error means it never started.
  SpawnReport reports[2] = {};
  size_t got = 0;
  char *into = reinterpret_cast<char *>(reports);
  while (got < sizeof reports) {
    ssize_t n = ::read(pipe_fds[0], into + got, sizeof reports - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(pipe_fds[0]);
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  size_t count = got / sizeof(SpawnReport);
  int32_t started = -1;
  for (size_t i = 0; i < count; ++i) {
    if (reports[i].error != 0) return fail_with(reports[i].error);
    if (reports[i].pid > 0) started = reports[i].pid;
  }
  if (started <= 0) return fail_with(ECHILD);
  *pid = started;
  return 0;
}

}  // namespace zudiri::sys
