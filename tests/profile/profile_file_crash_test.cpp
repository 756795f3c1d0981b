// Concurrent and interrupted rewrites of one profile file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "zudiri.h"

namespace {

using profile_test::kEol;
using zudiri_test::Child;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::write_file;

// Each child writes its key 50 times with values 0 to 49, so the last value, and the one expected
// for every key, is "49".
constexpr int kSets = 50;

// Sets its own key ("key" and the argument's number) kSets times.
ZUDIRI_CHILD_BODY(set_own_key) {
  // The argument is "<number>|<path>": the part before the first bar names the key and the rest is
  // the path, so a path that contains '|' still works.
  size_t bar = argument.find('|');
  std::string key = "key" + argument.substr(0, bar), path = argument.substr(bar + 1);
  channel.ready();
  int failures = 0;
  for (int i = 0; i < kSets; ++i)
    if (zoSetProfileStr(path.c_str(), "shared", key.c_str(), std::to_string(i).c_str()) != 0)
      ++failures;
  // Exit code 1 if any of the 50 sets failed; the parent checks this through exit_code.
  return failures == 0 ? 0 : 1;
}

// Sets its own key once, when the parent lets all go.
ZUDIRI_CHILD_BODY(set_own_key_together) {
  size_t bar = argument.find('|');
  std::string key = "key" + argument.substr(0, bar), path = argument.substr(bar + 1);
  channel.ready();
  // Waiting for the release after reporting ready lets the parent start every child together, so
  // each one is likely to find the file missing at about the same moment.
  channel.wait_release();
  return zoSetProfileStr(path.c_str(), "s", key.c_str(), "v") == 0 ? 0 : 1;
}

// The key sits in the middle of a 300-section file, so a rewrite must carry the whole file across.
void rewrite(const std::string &path) {
  zoSetProfileStr(path.c_str(), "section150", "key30", "changed");
}

ZUDIRI_CHILD_BODY(rewrite_one_key) {
  channel.ready();
  rewrite(argument);
  return 0;
}

// Ten processes, each writing 50 times: a lost update would leave a key missing or short of "49",
// the "other" section shows that concurrent rewrites keep existing content, and a single directory
// entry shows that no work file stayed behind.
TEST(ProfileFileConcurrency, NoUpdateIsLost) {
  ScratchDir scratch;
  std::string path = scratch.path("shared.ini");
  write_file(path, "[other]\r\nkeep=me\r\n");
  constexpr int kProcesses = 10;
  {
    std::vector<std::unique_ptr<Child>> children;
    for (int p = 0; p < kProcesses; ++p)
      children.push_back(std::make_unique<Child>("set_own_key", std::to_string(p) + "|" + path));
    for (auto &child : children) EXPECT_EQ(child->exit_code(), 0);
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
  EXPECT_EQ(scratch.names().size(), 1u);
}

// Writers that all find the profile missing give what one after another
// would: one header, no blank line before it, every key.
TEST(ProfileFileConcurrency, WritersCreatingTheProfileTogetherLoseNothing) {
  constexpr int kProcesses = 4;
  for (int round = 0; round < 40; ++round) {
    ScratchDir scratch;
    std::string path = scratch.path("new.ini");
    {
      std::vector<std::unique_ptr<Child>> children;
      for (int p = 0; p < kProcesses; ++p)
        children.push_back(
            std::make_unique<Child>("set_own_key_together", std::to_string(p) + "|" + path));
      for (auto &child : children) child->release();  // all start at once
      for (auto &child : children) EXPECT_EQ(child->exit_code(), 0);
    }
    std::string text = read_file(path);
    // Two writers that each created the file would leave a second header, or a blank line before
    // the first key.
    ASSERT_TRUE(text.starts_with("[s]" + kEol + "key")) << "round " << round << ": " << text;
    EXPECT_EQ(text.find(kEol + kEol), std::string::npos) << text;
    // With four keys this is "[s]" plus its end, then four lines of "keyN=v"; every p is below 10,
    // so each key name is exactly four bytes, like "keyN".
    EXPECT_EQ(text.size(), ("[s]" + kEol).size() + kProcesses * ("keyN=v" + kEol).size()) << text;
    EXPECT_EQ(scratch.names().size(), 1u);
  }
}

// Four threads each append 25 distinct lines, so 100 newlines mean no append was lost between
// threads of one process.
TEST(ProfileFileConcurrency, ThreadsDoNotCollideEither) {
  ScratchDir scratch;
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

TEST(ProfileFileCrash, KilledRewriteLeavesOldOrNewWhole) {
  ScratchDir scratch;
  std::string old_text;
  for (int s = 0; s < 300; ++s) {
    old_text += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 60; ++k) old_text += "key" + std::to_string(k) + "=some value\r\n";
    old_text += "\r\n";
  }
  std::string path = scratch.path("victim.ini");

  write_file(path, old_text);
  // The timing run also leaves the rewritten file in place, which becomes the reference new text.
  const long full = zudiri_test::child_run_microseconds("rewrite_one_key", path);
  const std::string new_text = read_file(path);
  ASSERT_NE(new_text, old_text);

  std::mt19937 random(7);
  std::uniform_int_distribution<long> delay(0, full + full / 4);
  for (int round = 0; round < 40; ++round) {
    write_file(path, old_text);
    {
      Child child("rewrite_one_key", path);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      child.kill();
    }
    std::string now = read_file(path);
    ASSERT_TRUE(now == old_text || now == new_text) << "round " << round;
  }
  // Work files left by killed runs do not stand in the way,
  write_file(path, old_text);
  // Work files left by the killed rounds may still sit beside the profile, and this rewrite must
  // still succeed and give the same text.
  rewrite(path);
  EXPECT_EQ(read_file(path), new_text);
  // and once they are older than a writer takes to lock its own, the next
  // rewrite tidies them away: no one holds them.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // Backdating every entry by an hour, the profile included, makes any leftover work file look
  // stale to the next rewrite.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.path()))
    std::filesystem::last_write_time(entry.path(), long_ago);
  rewrite(path);
  std::string names;
  for (const auto &entry : std::filesystem::directory_iterator(scratch.path()))
    names += entry.path().filename().string() + " ";
  // The listed names are shown only when the count fails, naming what stayed.
  EXPECT_EQ(scratch.names().size(), 1u) << names;
}

}  // namespace
