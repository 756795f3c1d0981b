// Concurrent and interrupted rewrites of one profile file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "zudiri.h"

namespace {

using profile_test::read_file;
using profile_test::Scratch;
using profile_test::wait_for;
using profile_test::write_file;

TEST(ProfileFileConcurrency, NoUpdateIsLost) {
  Scratch scratch;
  std::string path = scratch.path("shared.ini");
  write_file(path, "[other]\r\nkeep=me\r\n");
  constexpr int kProcesses = 10;
  constexpr int kSets = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string key = "key" + std::to_string(p);
      int failures = 0;
      for (int i = 0; i < kSets; ++i)
        if (zoSetProfileStr(path.c_str(), "shared", key.c_str(), std::to_string(i).c_str()) != 0)
          ++failures;
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = wait_for(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetKeyCount(profile, "shared"), kProcesses);
  for (int p = 0; p < kProcesses; ++p) {
    std::string key = "key" + std::to_string(p);
    EXPECT_STREQ(profile->GetString(profile, "shared", key.c_str(), ""), "49") << key;
  }
  EXPECT_STREQ(profile->GetString(profile, "other", "keep", ""), "me");
  zoFreeProfile(&profile);
  EXPECT_EQ(scratch.entries(), 1u);
}

// Writers that all find the profile missing give what one after another
// would: one header, no blank line before it, every key.
TEST(ProfileFileConcurrency, WritersCreatingTheProfileTogetherLoseNothing) {
  constexpr int kProcesses = 4;
  for (int round = 0; round < 40; ++round) {
    Scratch scratch;
    std::string path = scratch.path("new.ini");
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(start[1]);
        char go;
        (void)!::read(start[0], &go, 1);  // all start when the pipe closes
        std::string key = "key" + std::to_string(p);
        ::_exit(zoSetProfileStr(path.c_str(), "s", key.c_str(), "v") == 0 ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
      int status = wait_for(child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text = read_file(path);
    ASSERT_TRUE(text.starts_with("[s]\r\nkey")) << "round " << round << ": " << text;
    EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.size(),
              std::string("[s]\r\n").size() + kProcesses * std::string("keyN=v\r\n").size())
        << text;
    EXPECT_EQ(scratch.entries(), 1u);
  }
}

TEST(ProfileFileConcurrency, ThreadsDoNotCollideEither) {
  Scratch scratch;
  std::string path = scratch.path("threads.ini");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&path, t] {
      std::string line = "line" + std::to_string(t) + "-";
      for (int i = 0; i < 25; ++i) zoAddProfileStr(path.c_str(), "%s%d", line.c_str(), i);
    });
  for (auto &thread : threads) thread.join();
  std::string text = read_file(path);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 100u);
}

TEST(ProfileFileCrash, WriteFailureReturnsMinusOneAndKeepsTheProfile) {
  Scratch scratch;
  std::string path = scratch.path("p.ini");
  std::string old_text = "[s]\r\n";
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
    int set = zoSetProfileStr(path.c_str(), "s", "key0", "changed");
    int del = zoDelProfileStr(path.c_str(), "key1=value");
    int add = zoAddProfileStr(path.c_str(), "added");
    ::_exit(set == -1 && del == -1 && add == -1 ? 0 : 1);
  }
  int status = wait_for(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), old_text);
  EXPECT_EQ(scratch.entries(), 1u);
}

TEST(ProfileFileCrash, KilledRewriteLeavesOldOrNewWhole) {
  Scratch scratch;
  std::string old_text;
  for (int s = 0; s < 300; ++s) {
    old_text += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 60; ++k) old_text += "key" + std::to_string(k) + "=some value\r\n";
    old_text += "\r\n";
  }
  std::string path = scratch.path("victim.ini");
  auto rewrite = [&] { zoSetProfileStr(path.c_str(), "section150", "key30", "changed"); };

  write_file(path, old_text);
  auto start = std::chrono::steady_clock::now();
  pid_t timed = ::fork();
  ASSERT_GE(timed, 0);
  if (timed == 0) {
    rewrite();
    ::_exit(0);
  }
  wait_for(timed);
  long full = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  const std::string new_text = read_file(path);
  ASSERT_NE(new_text, old_text);

  std::mt19937 random(7);
  std::uniform_int_distribution<long> delay(0, full + full / 4);
  for (int round = 0; round < 40; ++round) {
    write_file(path, old_text);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rewrite();
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    wait_for(child);
    std::string now = read_file(path);
    ASSERT_TRUE(now == old_text || now == new_text) << "round " << round;
  }
  // Work files left by killed runs do not stand in the way,
  write_file(path, old_text);
  rewrite();
  EXPECT_EQ(read_file(path), new_text);
  // and the next rewrite tidies them away: their processes are gone.
  EXPECT_EQ(scratch.entries(), 1u);
}

}  // namespace
