// Copying and moving: contents, keep-existing, permission bits, links, and
// above all that a failed copy never costs the old target or the source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

class CopyFileTest : public ::testing::Test {
 protected:
  void SetUp() override { old_mask_ = umask(022); }
  void TearDown() override { umask(old_mask_); }

  std::string path(const std::string &name) const { return (dir_ / name).string(); }

  std::string make(const std::string &name, const std::string &content) const {
    return scratch_.write(name, content);
  }

  static std::string slurp(const std::string &file) { return zudiri_test::slurp(file); }

  // The names in the directory: a copy leaves no work file behind.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator(dir_))
      found.insert(entry.path().filename().string());
    return found;
  }

  static std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return data;
  }

  static unsigned mode_of(const std::string &file) {
    struct stat st;
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  zudiri_test::ScratchDir scratch_;
  fs::path dir_{scratch_.path()};
  mode_t old_mask_ = 022;
};

class CopySizeTest : public CopyFileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(CopySizeTest, TargetReceivesExactlyTheSourceBytes) {
  std::string data = pattern(GetParam());
  std::string source = make("source", data);
  ASSERT_EQ(zoCopyFile(source.c_str(), path("target").c_str(), 0), 0);
  EXPECT_EQ(slurp(path("target")), data);
  EXPECT_EQ(slurp(source), data);
  EXPECT_EQ(names(), (std::set<std::string>{"source", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopySizeTest,
                         ::testing::Values(0, 1, 4095, 4096, 4097, 10000, 3 * 1024 * 1024 + 7));

TEST_F(CopyFileTest, AFileThatClaimsToBeEmptyIsCopiedByReading) {
  // Files of /proc report size 0; the kernel copy would yield nothing.
  std::string expected = slurp("/proc/self/cmdline");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(zoCopyFile("/proc/self/cmdline", path("cmdline").c_str(), 0), 0);
  EXPECT_EQ(slurp(path("cmdline")), expected);
}

struct KeepCase {
  const char *name;
  bool target_exists;
  int32_t keep_existing;
  int32_t result;
  const char *target_after;
};

class CopyKeepTest : public CopyFileTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(CopyKeepTest, KeepExistingRefusesOnlyWhenTheTargetExists) {
  const KeepCase &c = GetParam();
  std::string source = make("source", "new contents");
  if (c.target_exists) make("target", "old");
  EXPECT_EQ(zoCopyFile(source.c_str(), path("target").c_str(), c.keep_existing), c.result);
  EXPECT_EQ(slurp(path("target")), c.target_after);
  EXPECT_EQ(slurp(source), "new contents");
  EXPECT_EQ(names(), (std::set<std::string>{"source", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Flags, CopyKeepTest,
                         ::testing::Values(KeepCase{"KeepAndExists", true, 1, -1, "old"},
                                           KeepCase{"AnyNonZeroKeeps", true, -7, -1, "old"},
                                           KeepCase{"ReplaceExisting", true, 0, 0, "new contents"},
                                           KeepCase{"KeepButAbsent", false, 1, 0, "new contents"},
                                           KeepCase{"ReplaceAbsent", false, 0, 0, "new contents"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CopyFileTest, MissingSourceFailsAtOnceAndCreatesNoTarget) {
  for (int32_t keep : {0, 1}) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(zoCopyFile(path("missing").c_str(), path("target").c_str(), keep), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(names().empty());
  }
  EXPECT_EQ(zoCopyFile(nullptr, path("target").c_str(), 0), -1);
  EXPECT_EQ(zoCopyFile(make("source", "x").c_str(), "", 0), -1);
}

TEST_F(CopyFileTest, UnreadableSourceOrUnwritableTargetLeavesEverythingAsItWas) {
  fs::create_directory(path("folder"));
  std::string target = make("target", "old");
  // Opening a directory for reading works here; reading it fails.
  EXPECT_EQ(zoCopyFile(path("folder").c_str(), target.c_str(), 0), -1);
  EXPECT_EQ(slurp(target), "old");
  // A directory as the target, or a target in a missing directory.
  std::string source = make("source", "data");
  EXPECT_EQ(zoCopyFile(source.c_str(), path("folder").c_str(), 0), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_empty(path("folder")));
  EXPECT_EQ(zoCopyFile(source.c_str(), path("nowhere/target").c_str(), 0), -1);
  EXPECT_EQ(names(), (std::set<std::string>{"folder", "source", "target"}));
}

TEST_F(CopyFileTest, CopyOntoItselfKeepsTheContents) {
  std::string data = pattern(10000);
  std::string file = make("same", data);
  EXPECT_EQ(zoCopyFile(file.c_str(), file.c_str(), 0), 0);
  EXPECT_EQ(slurp(file), data);
  EXPECT_EQ(names(), std::set<std::string>{"same"});
}

TEST_F(CopyFileTest, TargetWithTheLongestNameTheSystemAllows) {
  // A name of 255 bytes is within the path limit when given relative; the
  // work file beside it must not need a longer one.
  std::string source = make("source", "data");
  fs::path start = fs::current_path();
  fs::current_path(dir_);
  std::string name(255, 'n');
  int32_t copied = zoCopyFile(source.c_str(), name.c_str(), 0);
  int32_t moved = zoMoveFile(name.c_str(), "moved");
  fs::current_path(start);
  EXPECT_EQ(copied, 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(slurp(path("moved")), "data");
  EXPECT_EQ(names(), (std::set<std::string>{"source", "moved"}));
}

TEST_F(CopyFileTest, PermissionBitsOfAnExistingTargetStayANewTargetTakesTheSources) {
  std::string source = make("source", "secret");
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
  std::string existing = make("existing", "old");
  fs::permissions(existing, static_cast<fs::perms>(0640));

  ASSERT_EQ(zoCopyFile(source.c_str(), existing.c_str(), 0), 0);
  EXPECT_EQ(mode_of(existing), 0640u);
  ASSERT_EQ(zoCopyFile(source.c_str(), path("fresh").c_str(), 0), 0);
  EXPECT_EQ(mode_of(path("fresh")), 0600u);

  // The creation mask still applies, as for any new file.
  std::string script = make("script", "#!/bin/sh\n");
  fs::permissions(script, static_cast<fs::perms>(0777));
  ASSERT_EQ(zoCopyFile(script.c_str(), path("script-copy").c_str(), 0), 0);
  EXPECT_EQ(mode_of(path("script-copy")), 0755u);
}

TEST_F(CopyFileTest, ATargetThatIsALinkIsWrittenThrough) {
  std::string real = make("real", "old");
  fs::create_symlink("real", path("link"));
  std::string source = make("source", "new");
  ASSERT_EQ(zoCopyFile(source.c_str(), path("link").c_str(), 0), 0);
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_EQ(slurp(real), "new");
  // A dangling link names no file to replace and could lead anywhere: it is
  // refused, as cp refuses it, and nothing is created where it points.
  fs::create_symlink("later", path("dangling"));
  errno = 0;
  EXPECT_EQ(zoCopyFile(source.c_str(), path("dangling").c_str(), 0), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(names(), (std::set<std::string>{"dangling", "link", "real", "source"}));
}

TEST_F(CopyFileTest, MoveReplacesTheTargetAndRemovesTheSource) {
  std::string source = make("source", "moved");
  std::string target = make("target", "old target");
  ASSERT_EQ(zoMoveFile(source.c_str(), target.c_str()), 0);
  EXPECT_EQ(slurp(target), "moved");
  EXPECT_EQ(names(), std::set<std::string>{"target"});

  EXPECT_EQ(zoMoveFile(path("missing").c_str(), target.c_str()), -1);
  EXPECT_EQ(slurp(target), "moved");
}

TEST_F(CopyFileTest, MoveOntoItselfIsRefusedAndLosesNothing) {
  std::string file = make("same", "keep me");
  fs::create_symlink("same", path("alias"));
  EXPECT_EQ(zoMoveFile(file.c_str(), file.c_str()), -1);
  EXPECT_EQ(zoMoveFile(file.c_str(), path("alias").c_str()), -1);
  EXPECT_EQ(slurp(file), "keep me");
  // A second hard link is another entry: moving onto it is an ordinary move.
  fs::create_hard_link(file, path("twin"));
  ASSERT_EQ(zoMoveFile(file.c_str(), path("twin").c_str()), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(slurp(path("twin")), "keep me");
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
  EXPECT_EQ(slurp(target), "the old target");
  EXPECT_EQ(slurp(source), data);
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
