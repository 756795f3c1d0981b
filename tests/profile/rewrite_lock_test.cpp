// The lock that serialises rewrites of one profile: one for the file,
// however it is reached, taken by writers only, for a bounded time, and
// nothing of it left beside the profile.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "file/replacement.h"
#include "profile/rewrite_wait.h"
#include "scratch.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

using zudiri_test::read_file;
using zudiri_test::ScratchDir;
#ifndef _WIN32
using profile_test::wait_for;
#endif
using zudiri_test::write_file;

// Restores the normal wait when a test shortened it.
class ShortWait {
 public:
  explicit ShortWait(int milliseconds) { zudiri::profile::set_rewrite_wait(milliseconds); }
  ~ShortWait() { zudiri::profile::set_rewrite_wait(zudiri::profile::kRewriteWaitMs); }
};

// Writers in threads of one process exclude each other as processes do.
TEST(RewriteLock, WritersInThreadsLoseNothing) {
  ScratchDir scratch;
  std::string path = scratch.path("app.ini");
  write_file(path, "[other]\r\nkeep=me\r\n");
  constexpr int kThreads = 8, kKeys = 20;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
        failures[t] += zoSetProfileStr(path.c_str(), "shared", key.c_str(), "v") != 0;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetKeyCount(profile, "shared"), kThreads * kKeys);
  EXPECT_STREQ(profile->GetString(profile, "other", "keep", ""), "me");
  zoFreeProfile(&profile);
  EXPECT_EQ(scratch.names().size(), 1u);
}

#ifndef _WIN32
TEST(RewriteLock, WritersThroughALinkAndTheRealPathLoseNothing) {
  ScratchDir scratch;
  fs::create_directory(scratch.path("real"));
  std::string real = scratch.path("real/app.ini");
  std::string link = scratch.path("app.ini");
  write_file(real, "[other]\r\nkeep=me\r\n");
  fs::create_symlink("real/app.ini", link);
  constexpr int kProcesses = 20, kKeys = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string &path = p % 2 == 0 ? link : real;
      int failures = 0;
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "k" + std::to_string(p) + "_" + std::to_string(k);
        failures += zoSetProfileStr(path.c_str(), "shared", key.c_str(), "v") != 0;
      }
      ::_exit(failures);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = wait_for(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed sets: " << status;
  }
  ZoProfile *profile = zoNewProfile(real.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetKeyCount(profile, "shared"), kProcesses * kKeys);
  EXPECT_STREQ(profile->GetString(profile, "other", "keep", ""), "me");
  zoFreeProfile(&profile);
  EXPECT_TRUE(fs::is_symlink(link));
}

#endif

// Holds the rewrite lock of a profile as another writer would.
struct HeldLock {
  zudiri::FileReplacement replacement;
  explicit HeldLock(const std::string &path) {
    EXPECT_EQ(replacement.begin(path.c_str()), 0);
    EXPECT_EQ(replacement.lock(0), 0);
  }
};

TEST(RewriteLock, AHeldLockMakesAWriterGiveUpInTime) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\r\nk=1\r\nline\r\n");
  {
    auto held = std::make_unique<HeldLock>(path);
    ShortWait wait(300);
    auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(zoAddProfileStr(path.c_str(), "more"), -1);
    EXPECT_EQ(zoDelProfileStr(path.c_str(), "line"), -1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(read_file(path), "[s]\r\nk=1\r\nline\r\n");
  }
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), 0);
  EXPECT_EQ(read_file(path), "[s]\r\nk=2\r\nline\r\n");
  EXPECT_EQ(scratch.names().size(), 1u);
}

#ifndef _WIN32
// Whatever lock a reader takes on the profile or its directory, a writer
// does not wait for it; a user who may only read the profile cannot take
// the rewrite lock.
TEST(RewriteLock, ReadersCannotHoldWritersUp) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  struct flock range {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;  // every byte, the lock's old one among them
  ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &range), 0);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  int dir = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::flock(dir, LOCK_SH), 0);
  ShortWait wait(2000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(read_file(path), "[s]\r\nk=2\r\n");
  ::close(reader);
  ::close(dir);
  if (::getuid() == 0) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(20);
      const passwd *nobody = ::getpwnam("nobody");
      if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        ::_exit(3);
      zudiri::FileReplacement replacement;
      // Not even the work file can be made; the lock is out of reach too.
      ::_exit(replacement.begin(path.c_str()) == 0 && replacement.lock(0) == 0);
    }
    int status = wait_for(child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(scratch.names().size(), 1u);
}

// A child forked while a lock was held, that never execs, holds nothing
// once its parent's rewrite is over.
TEST(RewriteLock, AForkedChildKeepsNoLock) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\nk=1\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = -1;
  {
    HeldLock held(path);
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[1]);
      char byte;
      (void)!::read(ready[0], &byte, 1);  // sleeps until the parent is done
      ::_exit(0);
    }
  }
  ShortWait wait(500);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), 0);
  EXPECT_EQ(read_file(path), "[s]\nk=2\n");
  ::close(ready[0]);
  ::close(ready[1]);
  wait_for(child);
  EXPECT_EQ(scratch.names().size(), 1u);
}

// A writer killed while it held the lock leaves no wait behind.
TEST(RewriteLock, AKilledHolderBlocksNoOne) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\nk=1\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HeldLock held(path);
    ::_exit(0);  // no destructor runs: the lock file stays, its lock goes
  }
  wait_for(child);
  ShortWait wait(500);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), 0);
  EXPECT_EQ(read_file(path), "[s]\nk=2\n");
  EXPECT_FALSE(fs::exists(path + ".zolock")) << "the next rewrite removes it";
}

#endif

}  // namespace
