// A save that fails or is cut short must leave the old profile whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "scratch.h"
#include "zudiri.h"

namespace {

using profile_test::read_file;
using profile_test::Scratch;
using profile_test::wait_for;
using profile_test::write_file;

std::string canonical_profile(int sections, int keys) {
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < keys; ++k)
      text += "key" + std::to_string(k) + "=value number " + std::to_string(s * keys + k) + "\r\n";
    text += "\r\n";
  }
  return text;
}

// Loads `path`, changes one value and releases the profile (which saves).
void change_one(const std::string &path) {
  ZoProfile *profile = zoNewProfile(path.c_str());
  if (profile == nullptr) return;
  profile->SetString(profile, "section0", "key0", "changed");
  zoFreeProfile(&profile);
}

TEST(ProfileCrash, WriteFailureKeepsTheOldProfile) {
  Scratch scratch;
  std::string path = scratch.path("small.ini");
  const std::string old_text = "[s]\r\nk=v\r\n\r\n";
  write_file(path, old_text);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // let the write fail with EFBIG instead
    struct rlimit limit {
      1024, 1024
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ZoProfile *profile = zoNewProfile(path.c_str());
    if (profile == nullptr) ::_exit(2);
    for (int i = 0; i < 200; ++i)
      profile->SetString(profile, "s", ("key" + std::to_string(i)).c_str(), "a longer value");
    zoFreeProfile(&profile);
    ::_exit(0);
  }
  int status = wait_for(child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), old_text);
  EXPECT_EQ(scratch.entries(), 1u);  // the work file was removed
}

TEST(ProfileCrash, KilledSaveLeavesOldOrNewWhole) {
  Scratch scratch;
  const std::string old_text = canonical_profile(400, 40);
  std::string expected_new_path = scratch.path("expected.ini");
  write_file(expected_new_path, old_text);
  change_one(expected_new_path);
  const std::string new_text = read_file(expected_new_path);
  ASSERT_NE(new_text, old_text);

  std::string path = scratch.path("victim.ini");
  write_file(path, old_text);
  auto start = std::chrono::steady_clock::now();
  pid_t timed = ::fork();
  ASSERT_GE(timed, 0);
  if (timed == 0) {
    change_one(path);
    ::_exit(0);
  }
  wait_for(timed);
  auto full = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  ASSERT_EQ(read_file(path), new_text);

  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, full + full / 4);
  int saw_old = 0;
  int saw_new = 0;
  for (int round = 0; round < 40; ++round) {
    write_file(path, old_text);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      change_one(path);
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    wait_for(child);
    std::string now = read_file(path);
    ASSERT_TRUE(now == old_text || now == new_text)
        << "round " << round << ": " << now.size() << " bytes";
    (now == old_text ? saw_old : saw_new) += 1;
  }
  RecordProperty("old", saw_old);
  RecordProperty("new", saw_new);
}

}  // namespace
