// Tree removal against a neighbour who renames directories of the tree to
// links elsewhere while the walk runs, names the walk must not split, file
// systems mounted inside the tree, and trees deeper than any path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "../support/scratch_dir.h"
#include "sys/unix/calls.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::ScratchDir;

// Runs `body` in a forked child and answers what it reported.
std::string in_child(const std::function<std::string()> &body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string report = body();
    (void)!::write(pipe_ends[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "\nthe child died";
  return report;
}

// The call's result and errno, as a child reports them.
std::string outcome(int32_t rc) {
  int error = errno;
  return rc == 0 ? "0" : std::to_string(rc) + " " + std::strerror(error);
}

// Every name below `dir`, mounted file systems included, one a line.
std::string listing(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  std::string text;
  for (const auto &name : names) text += name + "\n";
  return text;
}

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

// ---- mounts inside the tree --------------------------------------------

struct MountCase {
  const char *name;
  bool mount_is_file;
  // Mounts something at `point`; false when it could not.
  bool (*mount)(const std::string &outside, const std::string &point);
  const char *under_mount;  // the names it brings, one a line
};

void PrintTo(const MountCase &c, std::ostream *out) { *out << c.name; }

const MountCase kMounts[] = {
    {"BindMountedDirectory", false,
     [](const std::string &outside, const std::string &point) {
       return ::mount(outside.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) == 0;
     },
     "tree/a/mnt/deep\ntree/a/mnt/deep/inner\ntree/a/mnt/precious\n"},
    {"OtherFileSystem", false,
     [](const std::string &, const std::string &point) {
       if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
       std::FILE *f = std::fopen((point + "/in-tmpfs").c_str(), "w");
       return f != nullptr && std::fclose(f) == 0;
     },
     "tree/a/mnt/in-tmpfs\n"},
    {"BindMountedFile", true,
     [](const std::string &outside, const std::string &point) {
       std::string file = outside + "/precious";
       return ::mount(file.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) == 0;
     },
     ""},
};

struct Removal {
  const char *name;
  int32_t (*remove)(const char *tree);
};

const Removal kRemovals[] = {
    {"RemoveDirectory", [](const char *tree) { return zoRemoveDirectory(tree); }},
    {"RemoveFiles", [](const char *tree) { return zoRemoveFiles(tree, "*"); }},
};

void PrintTo(const Removal &r, std::ostream *out) { *out << r.name; }

class MountInsideTheTree : public ::testing::TestWithParam<std::tuple<MountCase, Removal>> {};

// As rm --one-file-system: what is mounted inside, and the directories that
// hold it, stay; the rest of the tree goes, and the call says EXDEV.
TEST_P(MountInsideTheTree, StaysWithEverythingUnderIt) {
  // Not a structured binding: the lambda below uses both, which clang 14
  // does not allow.
  const MountCase &mount = std::get<0>(GetParam());
  const Removal &removal = std::get<1>(GetParam());
  ScratchDir dir;
  dir.write("outside/precious", "keep");
  dir.write("outside/deep/inner", "keep");
  dir.write("tree/file");
  dir.write("tree/b/file");
  dir.write("tree/c/d/e/file");
  // Enough names beside the mount point that its directory is read twice.
  for (int i = 0; i < 1500; ++i) dir.write("tree/a/x" + std::to_string(i));
  if (mount.mount_is_file)
    dir.write("tree/a/mnt");
  else
    dir.mkdir("tree/a/mnt");
  std::string report = in_child([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("skip: ") + std::strerror(errno);
    if (!mount.mount(dir / "outside", dir / "tree/a/mnt"))
      return std::string("skip: ") + std::strerror(errno);
    errno = 0;
    std::string result = outcome(removal.remove((dir / "tree").c_str()));
    return result + "\n" + listing(dir.path());
  });
  if (report.starts_with("skip: "))
    GTEST_SKIP() << "no private mount namespace here (" << report.substr(6) << ")";
  EXPECT_EQ(report, outcome((errno = EXDEV, -1)) + "\n" +
                        "outside\noutside/deep\noutside/deep/inner\noutside/precious\n"
                        "tree\ntree/a\ntree/a/mnt\n" +
                        mount.under_mount);
  EXPECT_EQ(zudiri_test::slurp(dir / "outside/precious"), "keep");
  EXPECT_EQ(zudiri_test::slurp(dir / "outside/deep/inner"), "keep");
}

INSTANTIATE_TEST_SUITE_P(EachKind, MountInsideTheTree,
                         ::testing::Combine(::testing::ValuesIn(kMounts),
                                            ::testing::ValuesIn(kRemovals)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// ---- deep trees -----------------------------------------------------------

struct DeepCase {
  const char *name;
  int levels;
  size_t name_length;     // of each directory
  int files;              // beside each directory
  int spare_descriptors;  // the child may open this many more (0: no limit)
};

void PrintTo(const DeepCase &c, std::ostream *out) { *out << c.name; }

// Makes `levels` nested directories below `top`, relative to open
// directories since their paths outgrow what the system takes.
void make_deep(const std::string &top, const DeepCase &c) {
  ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string name(c.name_length, 'd');
  for (int level = 0; level < c.levels && fd >= 0; ++level) {
    for (int i = 0; i < c.files; ++i) {
      int file =
          ::openat(fd, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (file >= 0) ::close(file);
    }
    int next = ::mkdirat(fd, name.c_str(), 0700) == 0
                   ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : -1;
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
}

size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class DeepTree : public ::testing::TestWithParam<DeepCase> {};

// As rm -rf removes them: neither the length of the paths inside nor the
// depth nor a low descriptor limit stops the removal.
TEST_P(DeepTree, GoesWhole) {
  const DeepCase &c = GetParam();
  ScratchDir dir;
  std::string top = dir / "deep";
  make_deep(top, c);
  std::string report = in_child([&] {
    if (c.spare_descriptors > 0) {
      rlim_t limit = open_descriptors() + static_cast<rlim_t>(c.spare_descriptors);
      struct rlimit few = {limit, limit};
      if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("no limit set");
    }
    errno = 0;
    return outcome(zoRemoveDirectory(top.c_str()));
  });
  EXPECT_EQ(report, "0");
  bool left = fs::exists(top);
  EXPECT_FALSE(left);
  // std::filesystem cannot remove what is deeper than a path reaches.
  if (left) {
    EXPECT_EQ(std::system(("rm -rf " + top).c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepTree,
                         ::testing::Values(DeepCase{"PathsPast260Bytes", 200, 1, 1, 0},
                                           DeepCase{"PathsPastPathMax", 40, 200, 1, 0},
                                           DeepCase{"TenThousandLevels", 10000, 1, 1, 0},
                                           DeepCase{"FewDescriptors", 100, 1, 1, 8},
                                           DeepCase{"WideLevels", 3, 1, 3000, 8}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the way back up --------------------------------------------------

std::string moved_from, moved_to;  // what the stand-in moves away

// Moves a directory of the tree elsewhere just before the walk climbs out
// of it.
int move_then_open(int dir, const char *name, int flags, mode_t mode) {
  if (std::strcmp(name, "..") == 0 && !moved_from.empty()) {
    ::rename(moved_from.c_str(), moved_to.c_str());
    moved_from.clear();
  }
  return zudiri::sys::original_calls.openat(dir, name, flags, mode);
}

TEST(TreeRemoval, ADirectoryMovedOutOfTheTreeEndsTheWalkThere) {
  ScratchDir dir;
  dir.write("tree/a/b/file");
  dir.write("tree/a/later");
  dir.write("outside/keep", "keep");
  moved_from = dir / "tree/a/b";
  moved_to = dir / "outside/b";
  zudiri::sys::calls.openat = move_then_open;
  errno = 0;
  int32_t rc = zoRemoveDirectory((dir / "tree").c_str());
  int error = errno;
  zudiri::sys::calls.openat = zudiri::sys::original_calls.openat;
  ASSERT_TRUE(moved_from.empty()) << "the walk never climbed";
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(zudiri_test::slurp(dir / "outside/keep"), "keep");
  EXPECT_TRUE(fs::is_directory(dir / "outside/b"));
}

}  // namespace
