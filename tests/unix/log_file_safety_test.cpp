// A log path is a file to append to and nothing else: not a FIFO that could
// stall the caller, not a link another user planted to lead a privileged
// caller to a file it would then append to or empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/scratch_dir.h"
#include "../support/test_users.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::TestUsers;

constexpr uintmax_t kBig = 12u << 20;  // above the size at which a log is emptied

bool contains(const std::string &path, const std::string &text) {
  return read_file(path).find(text) != std::string::npos;
}

TEST(LogFileSafety, AFifoIsNeitherWaitedForNorWrittenTo) {
  ScratchDir dir;
  std::string fifo = dir / "app.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Without a reader an open for writing would wait for one.
  int code = zudiri_test::in_child(
      [&] {
        zoFileLog(fifo.c_str(), "nobody reads\n");
        return 0;
      },
      5);
  EXPECT_EQ(code, 0) << "the log call did not return";
  // With one, nothing reaches it.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  zoFileLog(fifo.c_str(), "someone reads\n");
  char c;
  EXPECT_EQ(::read(reader, &c, 1), 0);  // no writer ever: end of file
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Through a link alice planted in her own log directory, root's log call
// must leave root's file alone, even one big enough to be emptied.
TEST(LogFileSafety, APlantedLinkNeverLeadsToAnotherUsersFile) {
  TestUsers users{"alice"};
  if (!users.missing().empty()) GTEST_SKIP() << users.missing();
  ScratchDir dir;
  std::string victim = dir.write("secret", "root only");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  fs::resize_file(victim, kBig);  // sparse
  std::string logs = dir.mkdir("alice-logs");
  ASSERT_EQ(::chown(logs.c_str(), users["alice"].uid, users["alice"].gid), 0);
  std::string link = logs + "/app.log";
  fs::create_symlink(victim, link);
  ASSERT_EQ(::lchown(link.c_str(), users["alice"].uid, users["alice"].gid), 0);

  zoFileLog(link.c_str(), "root was here\n");
  zoFileTrace(link.c_str(), "root was here\n");
  EXPECT_EQ(fs::file_size(victim), kBig);
  EXPECT_EQ(read_file(victim).substr(0, 9), "root only");
}

// The caller's own logs, named directly or through its own link.
TEST(LogFileSafety, TheCallersOwnLogsStillWork) {
  ScratchDir dir;
  std::string real = dir / "real.log";
  std::string link = dir / "link.log";
  fs::create_symlink("real.log", link);
  struct {
    const char *name;
    std::string path;
  } cases[] = {{"Direct", real}, {"ThroughOwnLink", link}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string("line via ") + c.name;
    zoFileLog(c.path.c_str(), "%s\n", text.c_str());
    EXPECT_TRUE(contains(real, text + "\n")) << read_file(real);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
  }
}

}  // namespace
