#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zudiri-services-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The runtime generator the padding digits come from, written out here so
// the expected digits do not depend on the library's own code.
uint32_t classic_rand_first(uint32_t seed) { return ((seed * 214013u + 2531011u) >> 16) & 0x7fff; }

std::string host_hex() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return "00000000";
  unsigned char b[4];
  std::memcpy(b, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, 4);
  freeaddrinfo(found);
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", b[3], b[2], b[1], b[0]);
  return text;
}

// Runs `body` until it completes within one wall-clock second, so that the
// counter is the only thing that changes between identifiers.
template <typename Body>
void within_one_second(Body body) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::time_t before = std::time(nullptr);
    body();
    if (std::time(nullptr) == before) return;
  }
  FAIL() << "could not stay within one second";
}

TEST(MakeUuid, GeneratorMatchesTheClassicRuntime) {
  // srand(1); rand() gives 41 in the runtime this generator comes from.
  EXPECT_EQ(classic_rand_first(1), 41u);
}

TEST(MakeUuid, FieldsAndPaddingDigits) {
  char id[25];
  std::time_t before = std::time(nullptr);
  ASSERT_EQ(zoMakeUuid(id, 24), id);
  std::time_t after = std::time(nullptr);
  ASSERT_EQ(std::strlen(id), 24u);

  char pid_hex[16];
  int pid_len = std::snprintf(pid_hex, sizeof pid_hex, "%04x", static_cast<unsigned>(getpid()));
  std::string text(id);
  EXPECT_EQ(text.substr(8, 8), host_hex());
  EXPECT_EQ(text.substr(16, std::min(pid_len, 8)), std::string(pid_hex).substr(0, 8));

  uint32_t stamp = static_cast<uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
  EXPECT_GE(stamp, static_cast<uint32_t>(before));
  if (pid_len == 4) {
    // The padding follows the counter, which the next call raises by one.
    auto padding = [](uint32_t counter) {
      std::string digits;
      for (uint32_t p = 20; p < 24; ++p)
        digits += static_cast<char>('0' + classic_rand_first((p + 1) * counter * 24) % 9);
      return digits;
    };
    char next[25];
    zoMakeUuid(next, 24);
    bool found = false;
    for (uint32_t counter = 0; counter < 1000 && !found; ++counter)
      found = padding(counter) == text.substr(20) &&
              padding((counter + 1) % 1000) == std::string(next).substr(20);
    EXPECT_TRUE(found) << id << " then " << next;
  }
  (void)after;
}

TEST(MakeUuid, LengthCutsOrPads) {
  char id[64];
  zoMakeUuid(id, 20);
  EXPECT_EQ(std::strlen(id), 20u);
  EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{20}"));
  zoMakeUuid(id, 10);
  EXPECT_EQ(std::strlen(id), 10u);
  zoMakeUuid(id, 0);
  EXPECT_STREQ(id, "");
  zoMakeUuid(id, 40);
  EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{24}[0-8]{16}|[0-9a-f]{25,}[0-8]*"));
  EXPECT_EQ(std::strlen(id), 40u);
}

TEST(MakeUuid, TheCounterWrapsButTheIdentifierNeverRepeats) {
  within_one_second([] {
    std::vector<std::string> ids;
    char id[25];
    for (int i = 0; i < 1001; ++i) ids.emplace_back(zoMakeUuid(id, 24));
    std::set<std::string> all(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 1001u);
    // The padding runs with the counter, modulo 1000.
    EXPECT_EQ(ids[1000].substr(20), ids[0].substr(20));
    EXPECT_NE(ids[1000].substr(0, 8), ids[0].substr(0, 8));
  });
}

// Many threads, many calls, no second to stay in: no identifier twice, and
// each thread's first fields rise.
TEST(MakeUuid, NeverRepeatsAcrossThreads) {
  constexpr int kThreads = 8, kEach = 10000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      made[t].reserve(kEach);
      char id[25];
      for (int i = 0; i < kEach; ++i) made[t].emplace_back(zoMakeUuid(id, 24));
    });
  }
  for (auto &th : threads) th.join();
  std::set<std::string> all;
  for (auto &v : made) {
    for (size_t i = 1; i < v.size(); ++i)
      ASSERT_LT(std::stoul(v[i - 1].substr(0, 8), nullptr, 16),
                std::stoul(v[i].substr(0, 8), nullptr, 16));
    all.insert(v.begin(), v.end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(MakeUuid, ThreadsNeverDrawTheSameCounter) {
  within_one_second([] {
    constexpr int kThreads = 8, kEach = 120;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&made, t] {
        char id[21];
        for (int i = 0; i < kEach; ++i) made[t].emplace_back(zoMakeUuid(id, 20));
      });
    }
    for (auto &th : threads) th.join();
    std::set<std::string> all;
    for (auto &v : made) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  });
}

TEST(CurrentTime, FormatsLocalTime) {
  char buffer[28];
  EXPECT_EQ(zoGetCurrentTime(buffer, "%Y/%m/%d %H:%M:%S"), buffer);
  EXPECT_THAT(buffer,
              ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  // A result beyond the 28-byte buffer is refused, not overrun.
  char big[64];
  std::memset(big, 'x', sizeof big);
  zoGetCurrentTime(big, "%Y/%m/%d %H:%M:%S %Y/%m/%d %H:%M:%S");
  EXPECT_STREQ(big, "");
  EXPECT_EQ(big[28], 'x');
}

TEST(TempName, TemporaryFolderAndDefaults) {
  TempDir dir;
  char out[400];
  {
    ScopedEnv env("TMPDIR", dir.path().c_str());
    ASSERT_EQ(zoGetTempName(nullptr, nullptr, out), out);
    EXPECT_THAT(out, ::testing::MatchesRegex(dir.path().string() + "/[0-9a-f]{20}[0-8]{4}\\.tmp|" +
                                             dir.path().string() + "/[0-9a-f]{24}\\.tmp"));
  }
  {
    ScopedEnv env("TMPDIR", nullptr);
    zoGetTempName("", nullptr, out);
    EXPECT_THAT(out, ::testing::StartsWith("/tmp/"));
  }
  zoGetTempName("/data", "log", out);
  EXPECT_THAT(out, ::testing::MatchesRegex("/data/[0-9a-f]{20}[0-9a-f0-8]{4}\\.log"));
  zoGetTempName("/data/", "log", out);
  EXPECT_THAT(out, ::testing::MatchesRegex("/data/[0-9a-f]{24}\\.log"));
  EXPECT_FALSE(fs::exists(out));
}

TEST(TempName, DirectoryBeyondTheBufferIsRefused) {
  char out[600];
  // The directory, "/", 24 characters, "." and "x" stay below 260 bytes.
  std::string dir(232, 'd');
  EXPECT_NE(zoGetTempName(dir.c_str(), "x", out), nullptr);
  dir.push_back('d');
  EXPECT_EQ(zoGetTempName(dir.c_str(), "x", out), nullptr);
}

TEST(TempName, NamesNeverRepeat) {
  std::set<std::string> names;
  char out[300];
  for (int i = 0; i < 5000; ++i) names.insert(zoGetTempName("/data", nullptr, out));
  EXPECT_EQ(names.size(), 5000u);
}

// A name of 260 bytes or more is no path: refused, never written out.
TEST(TempName, NamesOfAPathsLengthOrMoreAreRefused) {
  struct Case {
    size_t dir, ext;
    bool fits;
  };
  // "/" + 24 + "." = 26 bytes besides the directory and the extension.
  for (Case c : {Case{100, 133, true}, Case{100, 134, false}, Case{1, 300, false},
                 Case{230, 3, true}, Case{230, 4, false}}) {
    std::string dir(c.dir, 'd');
    std::string ext(c.ext, 'e');
    char out[300];  // a caller's buffer sized for a path, as most are
    errno = 0;
    char *got = zoGetTempName(dir.c_str(), ext.c_str(), out);
    if (c.fits) {
      EXPECT_EQ(got, out) << c.dir << "+" << c.ext;
      EXPECT_EQ(std::strlen(out), c.dir + 26 + c.ext);
    } else {
      EXPECT_EQ(got, nullptr) << c.dir << "+" << c.ext;
      EXPECT_EQ(errno, ENAMETOOLONG);
      EXPECT_STREQ(out, "");
    }
  }
}

TEST(IPAddress, DottedQuadOfTheHost) {
  char out[32];
  std::memset(out, 'z', sizeof out);
  std::string hex = host_hex();
  if (hex == "00000000") {
    EXPECT_EQ(zoGetIPAddress(out, sizeof out), -1);
    return;
  }
  ASSERT_EQ(zoGetIPAddress(out, 16), 0);
  unsigned v = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
  char expected[16];
  std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", v & 255, (v >> 8) & 255, (v >> 16) & 255,
                v >> 24);
  EXPECT_STREQ(out, expected);
  EXPECT_EQ(out[16], 'z');  // nothing written past the length
  // A short length copies that many bytes, unterminated, like strncpy.
  std::memset(out, 'z', sizeof out);
  ASSERT_EQ(zoGetIPAddress(out, 3), 0);
  EXPECT_EQ(std::string(out, 4), std::string(expected, 3) + "z");
}

TEST(System, ReturnsTheExitStatus) {
  EXPECT_EQ(zoSystem("true"), 0);
  EXPECT_EQ(zoSystem("exit %d", 7), 7);
  EXPECT_EQ(zoSystem("kill -TERM $$"), 128 + SIGTERM);
}

TEST(System, CommandBeyondTheBufferIsRefusedNotCut) {
  TempDir dir;
  fs::path marker = dir.path() / "ran";
  std::string head = "touch '" + marker.string() + "'";
  std::string fitting = head + " #" + std::string(1023 - head.size() - 2, 'x');
  ASSERT_EQ(fitting.size(), 1023u);
  EXPECT_EQ(zoSystem("%s", fitting.c_str()), 0);
  EXPECT_TRUE(fs::exists(marker));
  fs::remove(marker);
  std::string longer = fitting + "x";
  EXPECT_EQ(zoSystem("%s", longer.c_str()), -1);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(zoShellExecute("%s", longer.c_str()), -1);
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
  TempDir dir;
  fs::path marker = dir.path() / "inherited";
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
  TempDir dir;
  int32_t pid = zoShellExecute("touch \"%s/a b\" %s/$HOME", dir.path().c_str(), dir.path().c_str());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(
      wait_for([&] { return fs::exists(dir.path() / "a b") && fs::exists(dir.path() / "$HOME"); }));
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
}

TEST(ShellExecute, ProgramThatCannotStartGivesMinusOne) {
  TempDir dir;
  EXPECT_EQ(zoShellExecute("no-such-program-zudiri --flag"), -1);
  EXPECT_EQ(zoShellExecute("%s/missing", dir.path().c_str()), -1);
  fs::path plain = dir.path() / "plain";
  std::ofstream(plain) << "not a program";
  fs::permissions(plain, fs::perms::owner_all);
  EXPECT_EQ(zoShellExecute("%s", plain.c_str()), -1);
  EXPECT_EQ(zoShellExecute("   "), -1);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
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

class CurrentDir : public ::testing::Test {
 protected:
  void SetUp() override { start_ = fs::current_path(); }
  void TearDown() override { fs::current_path(start_); }
  fs::path start_;
};

TEST_F(CurrentDir, ChangesFromTheHomeDirectory) {
  TempDir home;
  fs::create_directory(home.path() / "logs");
  ScopedEnv env("ZOHOME", home.path().c_str());
  EXPECT_EQ(zoSetCurrentDir("logs"), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(home.path() / "logs"));
  // A failed change leaves the process in the home directory.
  EXPECT_EQ(zoSetCurrentDir("missing"), -1);
  EXPECT_EQ(fs::current_path(), fs::canonical(home.path()));
}

TEST_F(CurrentDir, WithoutHomeNothingChanges) {
  ScopedEnv env("ZOHOME", nullptr);
  errno = 0;
  EXPECT_EQ(zoSetCurrentDir("/"), -1);
  EXPECT_EQ(errno, ENOENT);  // a refusal says why
  EXPECT_EQ(fs::current_path(), start_);
  TempDir home;
  ScopedEnv missing("ZOHOME", (home.path() / "gone").c_str());
  EXPECT_EQ(zoSetCurrentDir("/"), -1);
  EXPECT_EQ(fs::current_path(), start_);
}

}  // namespace
