#include "diag/trace_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag/trace_channel.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kLimit = 10485760;
const std::regex kStampedLine(
    R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: started 7\r\n)");

class TraceLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zudiri-trace-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    zoInitTrace(1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  fs::path dir_;
};

TEST_F(TraceLog, LogLineHasTheStampAndCrLf) {
  fs::path log = dir_ / "app.log";
  zoFileLog(log.c_str(), "started %d\n", 7);
  std::string text = contents(log);
  EXPECT_TRUE(std::regex_match(text, kStampedLine)) << text;
  zoFileLog(log.c_str(), "started %d\n", 7);
  EXPECT_EQ(contents(log).size(), 2 * text.size());
}

struct LineEnds {
  std::vector<const char *> pieces;
  const char *expected;
};

class TraceLineEnds : public TraceLog, public ::testing::WithParamInterface<LineEnds> {};

TEST_P(TraceLineEnds, EachLineFeedReachesTheDiskAsCrLf) {
  fs::path trace = dir_ / "trace.txt";
  for (const char *piece : GetParam().pieces) zoFileTrace(trace.c_str(), "%s", piece);
  EXPECT_EQ(contents(trace), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TraceLineEnds,
                         ::testing::Values(LineEnds{{"a\nb\n"}, "a\r\nb\r\n"},
                                           LineEnds{{"\n\n"}, "\r\n\r\n"},
                                           LineEnds{{"kept\r\n"}, "kept\r\n"},
                                           LineEnds{{"cr\r", "\n"}, "cr\r\r\n"},
                                           LineEnds{{"one", "two\n"}, "onetwo\r\n"},
                                           LineEnds{{"lone\rcr"}, "lone\rcr"}));

TEST_F(TraceLog, LinesWithoutLineEndRunTogether) {
  fs::path log = dir_ / "app.log";
  zoFileLog(log.c_str(), "a");
  zoFileLog(log.c_str(), "b");
  EXPECT_TRUE(std::regex_match(contents(log),
                               std::regex(R"([0-9/]{10} [0-9:]{8}: a[0-9/]{10} [0-9:]{8}: b)")));
}

TEST_F(TraceLog, SwitchOffWritesAndOpensNothing) {
  fs::path log = dir_ / "app.log";
  fs::path trace = dir_ / "trace.txt";
  zoInitTrace(0);
  zoFileLog(log.c_str(), "off\n");
  zoFileTrace(trace.c_str(), "off\n");
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(trace));
  zoInitTrace(5);
  zoFileLog(log.c_str(), "on\n");
  zoFileTrace(trace.c_str(), "on\n");
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(contents(trace), "on\r\n");
}

TEST_F(TraceLog, MissingFolderCreatesNothing) {
  fs::path missing = dir_ / "no-such-folder";
  zoFileLog((missing / "app.log").c_str(), "x\n");
  zoFileTrace((missing / "trace.txt").c_str(), "x\n");
  zoFileLog(nullptr, "x\n");
  zoFileTrace("", "x\n");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(TraceLog, LogStartsOverAtTheLimitTraceNever) {
  fs::path below = dir_ / "below.log";
  fs::path at = dir_ / "at.log";
  fs::path trace = dir_ / "trace.txt";
  std::ofstream(below).close();
  std::ofstream(at).close();
  std::ofstream(trace).close();
  fs::resize_file(below, kLimit - 1);
  fs::resize_file(at, kLimit);
  fs::resize_file(trace, kLimit);
  zoFileLog(below.c_str(), "started %d\n", 7);
  zoFileLog(at.c_str(), "started %d\n", 7);
  zoFileTrace(trace.c_str(), "more\n");
  EXPECT_GT(fs::file_size(below), static_cast<uintmax_t>(kLimit));
  EXPECT_TRUE(std::regex_match(contents(at), kStampedLine));
  EXPECT_EQ(fs::file_size(trace), static_cast<uintmax_t>(kLimit) + 6);
}

TEST_F(TraceLog, WritersWaitForTheLockOnTheFirstBytes) {
  fs::path log = dir_ / "app.log";
  int holder = zoLockFile(log.c_str(), 1);
  ASSERT_GE(holder, 0);
  std::thread writer([&] { zoFileLog(log.c_str(), "started %d\n", 7); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fs::file_size(log), 0u);
  zoUnLockFile(holder);
  writer.join();
  EXPECT_TRUE(std::regex_match(contents(log), kStampedLine));
}

TEST_F(TraceLog, WriterGivesUpWaitingAfterAboutNineSecondsAndWritesAnyway) {
  fs::path log = dir_ / "app.log";
  int holder = zoLockFile(log.c_str(), 1);
  ASSERT_GE(holder, 0);
  auto started = std::chrono::steady_clock::now();
  zoFileLog(log.c_str(), "started %d\n", 7);
  auto waited = std::chrono::steady_clock::now() - started;
  zoUnLockFile(holder);
  EXPECT_GE(waited, std::chrono::milliseconds(8500));
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_TRUE(std::regex_match(contents(log), kStampedLine));
}

// Runs `processes` children that each log `lines` numbered lines to `log`.
void log_from_processes(const fs::path &log, int processes, int lines) {
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t child = fork();
    if (child == 0) {
      for (int i = 0; i < lines; ++i) {
        zoFileLog(log.c_str(), "writer %d line %04d %s\n", p, i, "abcdefghijklmnopqrstuvwxyz");
      }
      _exit(0);
    }
    ASSERT_GT(child, 0);
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// Splits a log into its lines, checking that each is whole; answers the
// line numbers per writer in file order.
std::map<int, std::vector<int>> whole_lines(const std::string &text) {
  static const std::regex line(
      R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: writer ([0-9]) line ([0-9]{4}) abcdefghijklmnopqrstuvwxyz)");
  std::map<int, std::vector<int>> seen;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "cut line at " << start;
    if (end == std::string::npos) break;
    std::smatch m;
    std::string one = text.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(one, m, line)) << "bad line: " << one;
    if (!m.empty()) seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
    start = end + 2;
  }
  return seen;
}

TEST_F(TraceLog, EightProcessesLoseNoLine) {
  fs::path log = dir_ / "shared.log";
  log_from_processes(log, 8, 1000);
  auto seen = whole_lines(contents(log));
  ASSERT_EQ(seen.size(), 8u);
  for (auto &[writer, numbers] : seen) {
    ASSERT_EQ(numbers.size(), 1000u) << "writer " << writer;
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(numbers[i], i) << "writer " << writer;
  }
}

TEST_F(TraceLog, CrossingTheLimitStartsOverWithAWholeLine) {
  fs::path log = dir_ / "shared.log";
  // A small limit lets 8,000 lines cross it many times.
  int64_t previous = zudiri::diag::set_log_size_limit(64 * 1024);
  log_from_processes(log, 8, 1000);
  zudiri::diag::set_log_size_limit(previous);
  std::string text = contents(log);
  EXPECT_LT(text.size(), 64u * 1024u + 100u);
  auto seen = whole_lines(text);
  size_t total = 0;
  for (auto &[writer, numbers] : seen) {
    total += numbers.size();
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
  }
  EXPECT_GT(total, 0u);
  EXPECT_LT(total, 8000u);
}

class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const fs::path &dir) {
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~ScopedRuntimeDir() {
    if (had_) {
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

// A listener bound where zoTrace sends.
class Listener {
 public:
  Listener() {
    path_ = zudiri::diag::trace_socket_path();
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~Listener() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool bound() const { return bound_; }
  const std::string &path() const { return path_; }
  // The next datagram, or "<none>" when nothing arrived.
  std::string receive() {
    char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(n));
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST_F(TraceLog, TraceSocketPath) {
  {
    ScopedRuntimeDir runtime(dir_);
    EXPECT_EQ(zudiri::diag::trace_socket_path(), (dir_ / "zudiri-trace.sock").string());
  }
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = runtime != nullptr ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir_.c_str(), 1);
  EXPECT_EQ(zudiri::diag::trace_socket_path(),
            (dir_ / ("zudiri-trace-" + std::to_string(getuid()) + ".sock")).string());
  unsetenv("TMPDIR");
  if (runtime != nullptr) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST_F(TraceLog, TraceSendsExactlyTheTextToAListener) {
  ScopedRuntimeDir runtime(dir_);
  zoTrace("nobody %s", "listens");  // dropped quietly
  Listener listener;
  ASSERT_TRUE(listener.bound());
  zoTrace("x=%d", 3);
  EXPECT_EQ(listener.receive(), "x=3");
  zoInitTrace(0);
  zoTrace("x=%d", 4);
  EXPECT_EQ(listener.receive(), "<none>");
  zoInitTrace(1);
  zoTrace("%s", "");
  zoTrace("y");
  EXPECT_EQ(listener.receive(), "y");
}

TEST_F(TraceLog, TraceNeverWritesToAnotherUsersSocket) {
  if (getuid() != 0) GTEST_SKIP() << "needs to hand the socket to another user";
  ScopedRuntimeDir runtime(dir_);
  Listener listener;
  ASSERT_TRUE(listener.bound());
  ASSERT_EQ(chown(listener.path().c_str(), 12345, 12345), 0);
  zoTrace("secret");
  EXPECT_EQ(listener.receive(), "<none>");
}

}  // namespace
