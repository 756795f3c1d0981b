// Reading the file creation mask never changes it, not even for a moment:
// another thread that creates a file meanwhile must get the process's own
// mask, or a private file would come out readable by others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "sys/sys.h"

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
