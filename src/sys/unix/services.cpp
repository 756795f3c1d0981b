#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sys/failure.h"
#include "sys/sys.h"

extern char **environ;

namespace zudiri::sys {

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

int host_ipv4(unsigned char address[4]) noexcept {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return fail();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  int rc = ::getaddrinfo(name, nullptr, &hints, &found);
  if (rc != 0) return fail_with(rc == EAI_SYSTEM ? fail() : EHOSTUNREACH);
  int result = EHOSTUNREACH;
  for (addrinfo *a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    const auto *in = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
    std::memcpy(address, &in->sin_addr.s_addr, 4);  // network order: a.b.c.d
    result = 0;
    break;
  }
  ::freeaddrinfo(found);
  return result == 0 ? 0 : fail_with(result);
}

namespace {

bool loopback(const unsigned char address[4]) { return address[0] == 127; }

// The first interface address that is up and not a loopback one.
bool interface_ipv4(unsigned char address[4]) {
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs *a = list; a != nullptr && !found; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
    std::memcpy(address, &in->sin_addr.s_addr, 4);
    found = !loopback(address);
  }
  ::freeifaddrs(list);
  return found;
}

// FNV-1a of the machine id systemd or D-Bus keeps: the same on every boot,
// different on every installation.
bool machine_id_hash(unsigned char identity[4]) {
  for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    char text[128];
    ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    uint32_t hash = 2166136261u;
    bool any = false;
    for (ssize_t i = 0; i < n; ++i) {
      if (text[i] == '\n') break;
      hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
      any = true;
    }
    if (!any) continue;
    for (int i = 0; i < 4; ++i) identity[i] = static_cast<unsigned char>(hash >> (8 * i));
    return true;
  }
  return false;
}

}  // namespace

int machine_identity(unsigned char identity[4]) noexcept {
  if (host_ipv4(identity) == 0 && !loopback(identity)) return 0;
  if (interface_ipv4(identity) || machine_id_hash(identity)) return 0;
  return fail_with(ENOENT);
}

int local_time(int64_t seconds, std::tm *out) noexcept {
  time_t t = static_cast<time_t>(seconds);
  if (::localtime_r(&t, out) == nullptr) return fail();
  return 0;
}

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
