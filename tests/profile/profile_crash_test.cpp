// A save that is cut short must leave the old profile whole.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "scratch.h"
#include "zudiri.h"

namespace {

using zudiri_test::Child;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::write_file;

// Builds `sections` sections of `keys` keys each, with CRLF ends and a blank line after every
// section; 400 by 40 gives 16000 keys, so one save lasts long enough for a kill to land part way
// through.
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

// The child reports ready before it loads and saves, so the parent's kill delay is counted from
// just before the save work starts.
ZUDIRI_CHILD_BODY(save_one_change) {
  channel.ready();
  change_one(argument);
  return 0;
}

TEST(ProfileCrash, KilledSaveLeavesOldOrNewWhole) {
  ScratchDir scratch;
  const std::string old_text = canonical_profile(400, 40);
  std::string expected_new_path = scratch.path("expected.ini");
  write_file(expected_new_path, old_text);
  // Running the same change in this process gives the exact bytes one uninterrupted save writes,
  // the only "new" result the rounds accept.
  change_one(expected_new_path);
  const std::string new_text = read_file(expected_new_path);
  ASSERT_NE(new_text, old_text);

  std::string path = scratch.path("victim.ini");
  write_file(path, old_text);
  // One full child run gives its duration in microseconds, which sets the range of kill delays,
  // and also proves that the child's save matches the reference text.
  const long full = zudiri_test::child_run_microseconds("save_one_change", path);
  ASSERT_EQ(read_file(path), new_text);

  std::mt19937 random(12345);
  // Delays run from 0 to 125% of a full run; with full = 8000 µs the range is 0 to 10000 µs, so
  // some kills land before, some during and some after the save.
  std::uniform_int_distribution<long> delay(0, full + full / 4);
  int saw_old = 0;
  int saw_new = 0;
  for (int round = 0; round < 40; ++round) {
    write_file(path, old_text);
    {
      Child child("save_one_change", path);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      child.kill();
    }
    std::string now = read_file(path);
    // Any other content would be a partial or mixed file left by the killed save.
    ASSERT_TRUE(now == old_text || now == new_text)
        << "round " << round << ": " << now.size() << " bytes";
    (now == old_text ? saw_old : saw_new) += 1;
  }
  // The counts only record where the kills landed; the test does not require both outcomes to
  // occur.
  RecordProperty("old", saw_old);
  RecordProperty("new", saw_new);
}

}  // namespace
