// File system functions and paths with symbolic links or permission bits, which only
// the POSIX systems' tests can make.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;

// Checks the entry itself without following a final link, so a dangling link still counts as
// present; the removal tests use it to prove a link, not just its target, is gone.
bool present(const std::string &path) {
  return fs::symlink_status(path).type() != fs::file_type::not_found;
}

// Links as the status queries see them: followed, a dangling one missing.
TEST(StatusQueries, FollowLinks) {
  ScratchDir dir;
  dir.write("file", "12345");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_symlink(dir / "file", dir / "link");
  // Both links are followed: the dangling one gives -1 from all three queries, while the link to
  // the 5-byte file reports that it exists (0), that it is not a directory (-1), and size 5.
  const struct {
    const char *name;
    int32_t exists, is_dir, size;
  } cases[] = {{"dangling", -1, -1, -1}, {"link", 0, -1, 5}};
  for (const auto &c : cases) {
    std::string path = dir / c.name;
    EXPECT_EQ(zoIsFileExist(path.c_str()), c.exists) << c.name;
    EXPECT_EQ(zoIsDirExist(path.c_str()), c.is_dir) << c.name;
    EXPECT_EQ(zoGetFileSize(path.c_str()), c.size) << c.name;
  }
}

TEST(RemoveDirectory, RefusesALink) {
  ScratchDir dir;
  std::string target = dir.write("target/inner", "keep");
  fs::create_symlink(dir / "target", dir / "link");
  // A trailing separator makes the system follow a final link: still refused.
  for (const char *name : {"link", "link/", "link//", "link\\"}) {
    EXPECT_EQ(zoRemoveDirectory((dir / name).c_str()), -1) << name;
    EXPECT_EQ(read_file(target), "keep") << name;  // never followed into the target
  }
}

TEST(RemoveFile, RemovesALinkNotItsTarget) {
  ScratchDir dir;
  std::string target = dir.write("target", "keep");
  fs::create_symlink(target, dir / "link");
  EXPECT_EQ(zoRemoveFile((dir / "link").c_str(), 1), 0);
  EXPECT_FALSE(present(dir / "link"));
  EXPECT_EQ(read_file(target), "keep");
}

// The tree holds three kinds of link: one to a directory outside it, one to an outside file, and
// one that dangles. Each must be unlinked rather than descended into, so that "outside" and its
// file survive.
TEST(RemoveDirectory, PlantedLinksAreRemovedAsLinksNeverFollowed) {
  ScratchDir dir;
  std::string outside_file = dir.write("outside/precious", "keep");
  dir.write("tree/a/file");
  fs::create_symlink(dir / "outside", dir / "tree/a/to_dir");
  fs::create_symlink(outside_file, dir / "tree/to_file");
  fs::create_symlink(dir / "nowhere", dir / "tree/dangling");
  EXPECT_EQ(zoRemoveDirectory((dir / "tree").c_str()), 0);
  EXPECT_FALSE(present(dir / "tree"));
  EXPECT_EQ(read_file(outside_file), "keep");
  EXPECT_TRUE(present(dir / "outside"));
}

TEST(RemoveFiles, FollowsOnlyTheNamedTopDirectory) {
  ScratchDir dir;
  dir.write("real/a");
  dir.write("real/sub/b");
  fs::create_symlink(dir / "real", dir / "alias");
  // Through the link, "*" empties "real" down to its subdirectory "sub", since is_empty fails if
  // anything is left, while the "alias" link named at the top stays.
  EXPECT_EQ(zoRemoveFiles((dir / "alias").c_str(), "*"), 0);
  EXPECT_TRUE(fs::is_empty(dir / "real"));
  EXPECT_TRUE(fs::is_symlink(dir / "alias"));
}

TEST(RemoveDirectory, UnremovableEntryFailsAndKeepsTheRest) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ScratchDir dir;
  dir.write("tree/locked/file");
  // With read and search bits but no write bit, the file inside "locked" cannot be unlinked, so
  // the removal must report -1.
  fs::permissions(dir / "tree/locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(zoRemoveDirectory((dir / "tree").c_str()), -1);
  EXPECT_TRUE(present(dir / "tree/locked/file"));
}

TEST(AutoFileTagLimits, DanglingLinkIsTaken) {
  ScratchDir dir;
  fs::create_symlink(dir / "nowhere", dir / "ghost.txt");
  char result[ZO_MAX_PATH + 20];
  // The buffer leaves 20 bytes past ZO_MAX_PATH for the tag. Because the dangling link occupies
  // "ghost.txt", the first free name is "ghost-1.txt".
  ASSERT_NE(zoAutoFileTag((dir / "ghost.txt").c_str(), result), nullptr);
  EXPECT_EQ(std::string(result), dir / "ghost-1.txt");
}

}  // namespace
