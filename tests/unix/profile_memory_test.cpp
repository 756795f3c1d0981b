// The file functions hold a line at a time, whatever the profile's size: a
// reader stops at its line, and a rewrite streams the file through, keeping
// the holes of a sparse file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

constexpr off_t kSize = 256 << 20;  // far more than a line-at-a-time call may hold
constexpr long kMostGrowthKiB = 48 << 10;

// How far `body` made a fresh child's peak resident memory grow, in KiB (-1
// when the body failed).
long growth_kib(const std::function<bool()> &body) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    struct rusage before, after;
    ::getrusage(RUSAGE_SELF, &before);
    bool ok = body();
    ::getrusage(RUSAGE_SELF, &after);
    long grown = ok ? after.ru_maxrss - before.ru_maxrss : -1;
    (void)!::write(channel[1], &grown, sizeof grown);
    ::_exit(0);
  }
  ::close(channel[1]);
  long grown = -1;
  if (::read(channel[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  ::close(channel[0]);
  ::waitpid(pid, nullptr, 0);
  return grown;
}

std::string sparse_profile(const zudiri_test::ScratchDir &dir, const std::string &head) {
  std::string path = dir.path() + "/big.ini";
  std::ofstream(path, std::ios::binary) << head;
  EXPECT_EQ(::truncate(path.c_str(), kSize), 0);
  return path;
}

TEST(ProfileMemory, AReaderStopsAtItsLine) {
  zudiri_test::ScratchDir dir;
  std::string path = sparse_profile(dir, "[s]\nk=v\n");
  long grown = growth_kib([&] {
    char buffer[256];
    return std::string(zoGetProfileStr(path.c_str(), "s", "k", buffer, "dflt")) == "v" &&
           zoGetProfileLong(path.c_str(), "s", "absent", 7) == 7;
  });
  ASSERT_GE(grown, 0) << "the value was not found";
  EXPECT_LT(grown, kMostGrowthKiB);
}

TEST(ProfileMemory, ARewriteStreamsAndKeepsHoles) {
  zudiri_test::ScratchDir dir;
  std::string path = sparse_profile(dir, "[s]\nk=v\n");
  long grown = growth_kib([&] { return zoSetProfileStr(path.c_str(), "s", "k", "w") == 0; });
  ASSERT_GE(grown, 0) << "the rewrite failed";
  EXPECT_LT(grown, kMostGrowthKiB);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kSize);
  EXPECT_LT(st.st_blocks * 512, kSize / 16) << "the holes were filled";
  char buffer[256];
  EXPECT_STREQ(zoGetProfileStr(path.c_str(), "s", "k", buffer, "dflt"), "w");
}

}  // namespace
