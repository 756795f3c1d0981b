// System services where POSIX systems have their own ways: the temporary
// folder from TMPDIR, commands ended by signals, and programs started in a
// session of their own with clean descriptors and signals.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

using zudiri_test::ScratchDir;

using zudiri_test::ScopedEnv;

TEST(TempName, TemporaryFolderFromTmpdirOrTmp) {
  ScratchDir dir;
  char out[400];
  {
    ScopedEnv env("TMPDIR", dir.root().c_str());
    ASSERT_EQ(zoGetTempName(nullptr, nullptr, out), out);
    EXPECT_THAT(out, ::testing::MatchesRegex(dir.root().string() + "/[0-9a-f]{20}[0-8]{4}\\.tmp|" +
                                             dir.root().string() + "/[0-9a-f]{24}\\.tmp"));
  }
  {
    ScopedEnv env("TMPDIR", nullptr);
    zoGetTempName("", nullptr, out);
    EXPECT_THAT(out, ::testing::StartsWith("/tmp/"));
  }
}

// Draws `count` identifiers of `length` as process 1 of a PID namespace of
// its own and writes them into `out`; false when namespaces are not allowed.
bool draw_as_pid_one(int out, int count, int length) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(3);
    pid_t inner = ::fork();
    if (inner == 0) {
      std::string all;
      char id[64];
      for (int i = 0; i < count; ++i) all += std::string(zoMakeUuid(id, length)) + "\n";
      ssize_t n = ::write(out, all.data(), all.size());
      ::_exit(n == static_cast<ssize_t>(all.size()) && ::getpid() == 1 ? 0 : 4);
    }
    int status = 0;
    ::waitpid(inner, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two services, each process 1 of its own namespace, started together: the
// same time, host and process id, yet no identifier of one is the other's.
TEST(MakeUuid, ProcessesWithTheSameIdDrawDifferentIdentifiers) {
  for (int length : {20, 24}) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::string drawn;
    bool allowed = true;
    std::thread reader([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) drawn.append(buffer, n);
    });
    for (int service = 0; service < 2 && allowed; ++service)
      allowed = draw_as_pid_one(pipe_ends[1], 500, length);
    ::close(pipe_ends[1]);
    reader.join();
    ::close(pipe_ends[0]);
    if (!allowed) GTEST_SKIP() << "this machine allows no PID namespace (unshare)";
    std::set<std::string> distinct;
    size_t lines = 0;
    for (size_t at = 0, end; (end = drawn.find('\n', at)) != std::string::npos; at = end + 1) {
      distinct.insert(drawn.substr(at, end - at));
      ++lines;
    }
    EXPECT_EQ(lines, 1000u);
    EXPECT_EQ(distinct.size(), lines) << "length " << length;
  }
}

TEST(System, ASignalEndingTheCommandGivesItsNumberAbove128) {
  EXPECT_EQ(zoSystem("true"), 0);
  EXPECT_EQ(zoSystem("kill -TERM $$"), 128 + SIGTERM);
}

bool wait_for(const std::function<bool()> &condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ShellExecute, StartsDetachedWithoutWaiting) {
  // A descriptor the caller left inheritable must not reach the program.
  ScratchDir dir;
  fs::path marker = dir.root() / "inherited";
  int leaked = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaked, 0);
  int32_t pid = zoShellExecute("sleep %d", 30);
  ::close(leaked);
  ASSERT_GT(pid, 0);
  // The id is the program's own, in its own session, with null streams.
  EXPECT_TRUE(wait_for([pid] {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "sleep";
  }));
  EXPECT_EQ(getsid(pid), pid);
  for (int fd = 0; fd < 3; ++fd) {
    std::error_code ec;
    fs::path target =
        fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    EXPECT_EQ(target, "/dev/null") << "fd " << fd;
  }
  // The program may open files of its own (its locale, say); none of its
  // descriptors may be the caller's file or the library's status pipe.
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    std::string target = fs::read_symlink(entry.path(), link_ec).string();
    EXPECT_NE(target, marker.string());
    EXPECT_EQ(target.rfind("pipe:", 0), std::string::npos) << target;
  }
  // Nothing for the caller to reap: neither the program nor a helper.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  kill(pid, SIGKILL);
}

TEST(ShellExecute, QuotesGroupWordsAndNoShellRuns) {
  ScratchDir dir;
  int32_t pid = zoShellExecute("touch \"%s/a b\" %s/$HOME", dir.root().c_str(), dir.root().c_str());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(
      wait_for([&] { return fs::exists(dir.root() / "a b") && fs::exists(dir.root() / "$HOME"); }));
  EXPECT_FALSE(fs::exists(dir.root() / "a"));
}

// The started program's line of /proc/<pid>/status that begins with `key`.
std::string status_line(int32_t pid, const std::string &key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return line;
  }
  return "";
}

TEST(ShellExecute, ProgramStartsWithDefaultSignals) {
  // A caller that blocks or ignores signals for itself must not hand that on:
  // the program could then never be stopped with zoKill(pid, 15).
  sigset_t term, old_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);
  struct sigaction ignore {
  }, old_int{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old_int), 0);
  int32_t pid = zoShellExecute("sleep %d", 30);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for([pid] { return status_line(pid, "Name:") == "Name:\tsleep"; }));
  EXPECT_EQ(status_line(pid, "SigBlk:"), "SigBlk:\t0000000000000000");
  EXPECT_EQ(status_line(pid, "SigIgn:"), "SigIgn:\t0000000000000000");
  EXPECT_EQ(zoKill(pid, SIGTERM), 0);
  // Ended: gone, or a zombie waiting for whoever adopted it.
  EXPECT_TRUE(wait_for([pid] {
    std::string state = status_line(pid, "State:");
    return state.empty() || state.rfind("State:\tZ", 0) == 0;
  }));
  kill(pid, SIGKILL);
}

// Fork handlers that count how often they run outside the test's own process.
std::atomic<int> *handlers_in_children = nullptr;
pid_t test_process = 0;
void count_if_child() {
  if (getpid() != test_process) handlers_in_children->fetch_add(1);
}

TEST(ShellExecute, RunsNoForkHandlersInItsHelpers) {
  // Between fork and exec only async-signal-safe calls may run: a fork
  // handler of the caller (which may take its locks) is none.
  void *shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  handlers_in_children = new (shared) std::atomic<int>(0);
  test_process = getpid();
  ASSERT_EQ(pthread_atfork(count_if_child, nullptr, count_if_child), 0);
  int32_t pid = zoShellExecute("sleep %d", 30);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(wait_for([pid] { return status_line(pid, "Name:") == "Name:\tsleep"; }));
  EXPECT_EQ(handlers_in_children->load(), 0);
  kill(pid, SIGKILL);
}

}  // namespace
