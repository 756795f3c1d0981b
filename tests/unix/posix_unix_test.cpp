// The POSIX layer where only POSIX systems can set the scene: permission
// bits, and names such as "C:" that are ordinary names there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "../support/scratch_dir.h"
#include "../support/scratch_test.h"
#include "zudiri.h"

namespace {

using zudiri_test::ScratchDir;

TEST(OpenDir, UnreadableDirectoryFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ScratchDir dir;
  std::string locked = dir.mkdir("locked");
  ::chmod(locked.c_str(), 0);
  errno = 0;
  EXPECT_EQ(zoOpenDir(locked.c_str()), nullptr);
  EXPECT_EQ(errno, EACCES);
}

using ChangeDir = zudiri_test::ChangeDirTest;

TEST_F(ChangeDir, EitherSeparatorAndDriveLikeNames) {
  std::string target = scratch_.mkdir("C:/data/logs");
  std::string backslashed = scratch_.path() + "\\C:\\data\\logs";
  ASSERT_EQ(zoChangeDir(backslashed.c_str()), 0);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), target));
  ASSERT_EQ(zoChangeDir(scratch_.path().c_str()), 0);
  ASSERT_EQ(zoChangeDir("C:/data"), 0);  // "C:" is an ordinary name here
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), scratch_ / "C:/data"));
}

}  // namespace
