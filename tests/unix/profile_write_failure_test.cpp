// A save or rewrite whose writes fail (the file size limit of the process,
// which only POSIX systems set this way) leaves the old profile whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../profile/scratch.h"
#include "zudiri.h"

namespace {

using profile_test::wait_for;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::write_file;

TEST(ProfileCrash, WriteFailureKeepsTheOldProfile) {
  ScratchDir scratch;
  std::string path = scratch.path("small.ini");
  // The profile uses CRLF line ends, and it is compared byte for byte after the failed save.
  const std::string old_text = "[s]\r\nk=v\r\n\r\n";
  write_file(path, old_text);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // let the write fail with EFBIG instead
    // The 1024-byte limit applies only to this child, and it caps every file the child writes.
    struct rlimit limit {
      1024, 1024
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ZoProfile *profile = zoNewProfile(path.c_str());
    if (profile == nullptr) ::_exit(2);
    // Each line "keyN=a longer value\r\n" is about 21 bytes, so 200 of them give some 4200 bytes,
    // far past the 1024-byte limit.
    for (int i = 0; i < 200; ++i)
      profile->SetString(profile, "s", ("key" + std::to_string(i)).c_str(), "a longer value");
    // The child exits 0 whatever the save did, so the verdict rests on the file the parent reads
    // afterwards.
    zoFreeProfile(&profile);
    ::_exit(0);
  }
  int status = wait_for(child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), old_text);
  EXPECT_EQ(scratch.names().size(), 1u);  // the work file was removed
}

TEST(ProfileFileCrash, WriteFailureReturnsMinusOneAndKeepsTheProfile) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  std::string old_text = "[s]\r\n";
  // A hundred lines of about 12 bytes each make roughly 1200 bytes, over the 512-byte limit set
  // below, so none of the three calls can write the whole file.
  for (int i = 0; i < 100; ++i) old_text += "key" + std::to_string(i) + "=value\r\n";
  write_file(path, old_text);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      512, 512
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child exits 0 only if the set, the delete and the add each return -1.
    int set = zoSetProfileStr(path.c_str(), "s", "key0", "changed");
    int del = zoDelProfileStr(path.c_str(), "key1=value");
    int add = zoAddProfileStr(path.c_str(), "added");
    ::_exit(set == -1 && del == -1 && add == -1 ? 0 : 1);
  }
  int status = wait_for(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), old_text);
  EXPECT_EQ(scratch.names().size(), 1u);
}

}  // namespace
