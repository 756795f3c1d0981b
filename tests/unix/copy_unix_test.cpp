// Copying and moving where POSIX systems differ: permission bits, links,
// files that claim to be empty, and full disks.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "../file/copy_fixture.h"
#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

// With a known creation mask, so the modes of new files are known too.
class CopyFileTest : public copy_test::CopyFileFixture {
 protected:
  void SetUp() override { old_mask_ = umask(022); }
  void TearDown() override { umask(old_mask_); }

  mode_t old_mask_ = 022;
};

TEST_F(CopyFileTest, AFileThatClaimsToBeEmptyIsCopiedByReading) {
  // Files of /proc report size 0; the kernel copy would yield nothing.
  std::string expected = zudiri_test::read_file("/proc/self/cmdline");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(zoCopyFile("/proc/self/cmdline", path("cmdline").c_str(), 0), 0);
  EXPECT_EQ(zudiri_test::read_file(path("cmdline")), expected);
}

TEST_F(CopyFileTest, PermissionBitsOfAnExistingTargetStayANewTargetTakesTheSources) {
  std::string source = make("source", "secret");
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
  std::string existing = make("existing", "old");
  fs::permissions(existing, static_cast<fs::perms>(0640));

  ASSERT_EQ(zoCopyFile(source.c_str(), existing.c_str(), 0), 0);
  EXPECT_EQ(zudiri_test::permission_bits(existing), 0640u);
  ASSERT_EQ(zoCopyFile(source.c_str(), path("fresh").c_str(), 0), 0);
  EXPECT_EQ(zudiri_test::permission_bits(path("fresh")), 0600u);

  // The creation mask still applies, as for any new file.
  std::string script = make("script", "#!/bin/sh\n");
  fs::permissions(script, static_cast<fs::perms>(0777));
  ASSERT_EQ(zoCopyFile(script.c_str(), path("script-copy").c_str(), 0), 0);
  EXPECT_EQ(zudiri_test::permission_bits(path("script-copy")), 0755u);
}

TEST_F(CopyFileTest, ATargetThatIsALinkIsWrittenThrough) {
  std::string real = make("real", "old");
  fs::create_symlink("real", path("link"));
  std::string source = make("source", "new");
  ASSERT_EQ(zoCopyFile(source.c_str(), path("link").c_str(), 0), 0);
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_EQ(zudiri_test::read_file(real), "new");
  // A dangling link names no file to replace and could lead anywhere: it is
  // refused, as cp refuses it, and nothing is created where it points.
  fs::create_symlink("later", path("dangling"));
  errno = 0;
  EXPECT_EQ(zoCopyFile(source.c_str(), path("dangling").c_str(), 0), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(names(), (std::set<std::string>{"dangling", "link", "real", "source"}));
}

TEST_F(CopyFileTest, MoveOntoALinkToItselfIsRefusedAndLosesNothing) {
  std::string file = make("same", "keep me");
  fs::create_symlink("same", path("alias"));
  EXPECT_EQ(zoMoveFile(file.c_str(), path("alias").c_str()), -1);
  EXPECT_EQ(zudiri_test::read_file(file), "keep me");
  // A second hard link is another entry: moving onto it is an ordinary move.
  fs::create_hard_link(file, path("twin"));
  ASSERT_EQ(zoMoveFile(file.c_str(), path("twin").c_str()), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(zudiri_test::read_file(path("twin")), "keep me");
}

// A copy from a pipe that is killed while it waits leaves its work file;
// the next copy into the directory clears it once no writer holds it and it
// is old enough not to be one just begun.
TEST_F(CopyFileTest, AWorkFileOfACopyKilledMidWayIsClearedByTheNextCopyThere) {
  std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(zoCopyFile(fifo.c_str(), path("out").c_str(), 0) == 0 ? 0 : 1);
  std::string left;
  for (int wait = 0; wait < 500 && left.empty(); ++wait) {
    for (const std::string &name : names())
      if (name.rfind("out.zo-", 0) == 0) left = name;
    if (left.empty()) usleep(10 * 1000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_FALSE(left.empty()) << "the copy made no work file";
  std::string young = "young.zo-0123456789abcdef.tmp";
  make(young, "a writer that has just begun");
  struct timespec old_times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path(left).c_str(), old_times, 0), 0);

  ASSERT_EQ(zoCopyFile(make("source", "data").c_str(), path("other").c_str(), 0), 0);
  EXPECT_EQ(names(), (std::set<std::string>{"fifo", "source", "other", young}));
}

// A child process whose files may not grow past 64 KiB copies or moves a
// 1 MiB file over an old target: the write fails as on a full disk. The
// move comes from another file system (where it is a copy; on one file
// system it is a rename, which writes nothing).
enum class Operation { kCopy, kMove };

class CopyFullDiskTest : public CopyFileTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(CopyFullDiskTest, AFailedWriteLeavesTheOldTargetAndTheSourceWhole) {
  std::string data = pattern(1024 * 1024);
  std::string source = make("source", data);
  std::string target = make("target", "the old target");
  std::unique_ptr<zudiri_test::ScratchDir> elsewhere;
  if (GetParam() == Operation::kMove) {
    struct stat here, shm;
    if (stat("/dev/shm", &shm) != 0 || stat(target.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
      GTEST_SKIP() << "no second file system at /dev/shm";
    elsewhere = std::make_unique<zudiri_test::ScratchDir>("/dev/shm");
    fs::remove(source);
    source = elsewhere->write("source", data);
  }

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64 * 1024, 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    int32_t rc = GetParam() == Operation::kCopy ? zoCopyFile(source.c_str(), target.c_str(), 0)
                                                : zoMoveFile(source.c_str(), target.c_str());
    _exit(rc == -1 && errno == EFBIG ? 0 : rc == -1 ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: failed for another reason, 2: reported success";
  EXPECT_EQ(zudiri_test::read_file(target), "the old target");
  EXPECT_EQ(zudiri_test::read_file(source), data);
  std::set<std::string> left{"target"};
  if (GetParam() == Operation::kCopy) left.insert("source");
  EXPECT_EQ(names(), left);
}

INSTANTIATE_TEST_SUITE_P(Operations, CopyFullDiskTest,
                         ::testing::Values(Operation::kCopy, Operation::kMove),
                         [](const auto &info) {
                           return std::string(info.param == Operation::kCopy ? "Copy" : "Move");
                         });

}  // namespace
