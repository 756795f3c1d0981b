// The trace channel of Unix systems: a datagram socket of the user's own.
// (Windows traces to the debugger channel: see tests/CMakeLists.txt.)
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/scratch_dir.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

class TraceLog : public ::testing::Test {
 protected:
  // Turns tracing back on, so a test that switched it off leaves none behind.
  void TearDown() override { zoInitTrace(1); }
  zudiri_test::ScratchDir scratch_;
  fs::path dir_{scratch_.path()};
};

class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const fs::path &dir) {
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) old_ = old;
    // Kept apart from old_, so a variable that was unset is unset again rather than set empty.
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
    // Read when built, so it follows whatever XDG_RUNTIME_DIR holds at that moment.
    path_ = zudiri::sys::trace_channel();
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most size-1 bytes; the zeroed address keeps the last byte a terminator.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~Listener() {
    close(fd_);
    // Removes the socket file so a later listener can bind the same path.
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
    EXPECT_EQ(zudiri::sys::trace_channel(), (dir_ / "zudiri-trace.sock").string());
  }
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = runtime != nullptr ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir_.c_str(), 1);
  // Without XDG_RUNTIME_DIR the name falls back to TMPDIR and carries the uid, for uid 1000
  // "zudiri-trace-1000.sock".
  EXPECT_EQ(zudiri::sys::trace_channel(),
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
  // An empty text sends no datagram, so the next one received is "y".
  zoTrace("%s", "");
  zoTrace("y");
  EXPECT_EQ(listener.receive(), "y");
}

TEST_F(TraceLog, TraceNeverWritesToAnotherUsersSocket) {
  // chown to another uid needs root.
  if (getuid() != 0) GTEST_SKIP() << "needs to hand the socket to another user";
  ScopedRuntimeDir runtime(dir_);
  Listener listener;
  ASSERT_TRUE(listener.bound());
  // Once the socket belongs to uid 12345, zoTrace sends nothing to it.
  ASSERT_EQ(chown(listener.path().c_str(), 12345, 12345), 0);
  zoTrace("secret");
  EXPECT_EQ(listener.receive(), "<none>");
}

}  // namespace
