// Tree removal against a neighbour who renames directories of the tree to
// links elsewhere while the walk runs, and names the walk must not split.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::ScratchDir;

size_t count_entries(const std::string &dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(TreeRemoval, ADirectorySwappedForALinkNeverLeadsTheWalkOutOfTheTree) {
  constexpr int kFiles = 300;
  constexpr int kDirectories = 4;
  for (int round = 0; round < 6; ++round) {
    ScratchDir dir;
    std::string outside = dir.mkdir("outside");
    std::string tree = dir.mkdir("tree");
    for (int i = 0; i < kFiles; ++i) dir.write("outside/f" + std::to_string(i));
    for (int d = 0; d < kDirectories; ++d)
      for (int i = 0; i < kFiles; ++i)
        dir.write("tree/d" + std::to_string(d) + "/f" + std::to_string(i));

    // The neighbour moves each directory aside, puts a link to `outside`
    // in its place, and puts it back, over and over.
    std::atomic<bool> stop{false};
    std::thread neighbour([&] {
      std::string held = dir / "held";
      while (!stop.load()) {
        for (int d = 0; d < kDirectories && !stop.load(); ++d) {
          std::string name = tree + "/d" + std::to_string(d);
          if (::rename(name.c_str(), held.c_str()) != 0) continue;
          if (::symlink(outside.c_str(), name.c_str()) == 0) {
            std::this_thread::yield();
            ::unlink(name.c_str());
          }
          ::rename(held.c_str(), name.c_str());
        }
      }
    });
    zoRemoveDirectory(tree.c_str());  // may fail: the tree changes under it
    stop = true;
    neighbour.join();
    ASSERT_EQ(count_entries(outside), static_cast<size_t>(kFiles)) << "round " << round;
  }
}

TEST(TreeRemoval, NamesHoldingABackslashAreJoinedWithASlashOnly) {
  ScratchDir dir;
  dir.write("tree\\x/a\\/b\\c", "x");
  dir.write("tree\\x/top\\", "x");
  std::string top = dir / "tree\\x";
  EXPECT_EQ(zoRemoveFiles(top.c_str(), "*"), 0);
  EXPECT_EQ(count_entries(top), 0u);
  dir.write("tree\\x/a\\/b\\c", "x");
  EXPECT_EQ(zoRemoveDirectory(top.c_str()), 0);
  EXPECT_FALSE(fs::exists(top));
}

}  // namespace
