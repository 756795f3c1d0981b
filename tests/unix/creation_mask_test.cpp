// Reading the file creation mask never changes it, not even for a moment:
// another thread that creates a file meanwhile must get the process's own
// mask, or a private file would come out readable by others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include "../support/scratch_dir.h"
#include "sys/sys.h"
#include "sys/unix/internal.h"
#include "zudiri.h"

namespace {

// The mask as the kernel reports it, read without touching it; -1 where
// the kernel does not tell.
int reported_mask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Umask:")) return std::stoi(line.substr(6), nullptr, 8);
  return -1;
}

TEST(CreationMask, IsReadWithoutChangingIt) {
  mode_t old = ::umask(077);
  if (reported_mask() != 077) {
    ::umask(old);
    GTEST_SKIP() << "the kernel does not report the mask";
  }
  std::atomic<bool> done{false};
  std::atomic<int> seen{077};
  std::thread watcher([&] {
    while (!done.load()) {
      int mask = reported_mask();
      if (mask != 077) seen.store(mask);
    }
  });
  unsigned creation = 0;
  unsigned file_mode = 0;
  for (int i = 0; i < 20000 && seen.load() == 077; ++i) {
    creation = zudiri::sys::creation_mask();
    file_mode = zudiri::sys::default_file_mode();
  }
  done.store(true);
  watcher.join();
  ::umask(old);
  EXPECT_EQ(seen.load(), 077) << "another thread saw the mask changed";
  EXPECT_EQ(creation, 077u);
  EXPECT_EQ(file_mode, 0600u);
}

}  // namespace

namespace {

// Every file the library creates gets 0666 less the process's mask, so a
// private mask keeps new profiles and copies private.
struct Creator {
  const char *name;
  std::function<void(const std::string &dir, const std::string &made)> create;
};

const Creator kCreators[] = {
    {"SetProfileStr",
     [](auto &, auto &made) { zoSetProfileStr(made.c_str(), "app", "key", "value"); }},
    {"AddProfileStr", [](auto &, auto &made) { zoAddProfileStr(made.c_str(), "line"); }},
    {"Copy",
     [](auto &dir, auto &made) {
       std::string source = dir + "/source";
       std::ofstream(source) << "text";
       ::chmod(source.c_str(), 0666);
       zoCopyFile(source.c_str(), made.c_str(), 0);
     }},
};

void PrintTo(const Creator &creator, std::ostream *out) { *out << creator.name; }

class NewFile : public ::testing::TestWithParam<std::tuple<Creator, mode_t>> {};

TEST_P(NewFile, GetsTheModeTheMaskLeaves) {
  auto [creator, mask] = GetParam();
  zudiri_test::ScratchDir dir;
  std::string made = dir / "made";
  mode_t old = ::umask(mask);
  creator.create(dir.path(), made);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(made.c_str(), &st), 0) << "nothing was made";
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

INSTANTIATE_TEST_SUITE_P(EachCreator, NewFile,
                         ::testing::Combine(::testing::ValuesIn(kCreators),
                                            ::testing::Values(022, 027, 077)),
                         [](const auto &info) {
                           char mask[8];
                           std::snprintf(mask, sizeof mask, "%03o",
                                         static_cast<unsigned>(std::get<1>(info.param)));
                           return std::string(std::get<0>(info.param).name) + "Mask" + mask;
                         });

}  // namespace
