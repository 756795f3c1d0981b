// A profile reached through a symbolic link is written through the link:
// the link stays a link and the file it names gets the new text, as an
// in-place write always did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

using zudiri_test::read_file;

class LinkedProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "real");
    real_ = dir_.write("real/app.ini", "[net]\r\nport=80\r\n");
    link_ = dir_ / "app.ini";
    std::error_code error;
    fs::create_symlink("real/app.ini", link_, error);
    // Windows grants symbolic links only to some users, Wine to none.
    if (error) GTEST_SKIP() << "the system makes no symbolic link here: " << error.message();
  }
  void ExpectWrittenThrough(const std::string &expected) {
    EXPECT_TRUE(fs::is_symlink(link_));
    EXPECT_EQ(read_file(real_), expected);
    for (const auto &entry : fs::directory_iterator(dir_.path()))
      EXPECT_TRUE(entry.path().filename() == "app.ini" || entry.path().filename() == "real")
          << "left behind: " << entry.path();
    EXPECT_FALSE(fs::exists(real_ + ".bak"));
  }

  zudiri_test::ScratchDir dir_;
  std::string real_, link_;
};

TEST_F(LinkedProfile, ObjectSaveWritesThrough) {
  ZoProfile *profile = zoNewProfile(link_.c_str());
  ASSERT_NE(profile, nullptr);
  ASSERT_EQ(profile->SetString(profile, "net", "port", "81"), 0);
  zoFreeProfile(&profile);
  ExpectWrittenThrough("[net]\r\nport=81\r\n");
}

TEST_F(LinkedProfile, FileFunctionsWriteThrough) {
  ASSERT_EQ(zoSetProfileStr(link_.c_str(), "net", "port", "82"), 0);
  ASSERT_EQ(zoAddProfileStr(link_.c_str(), "%s", "extra"), 0);
  ASSERT_EQ(zoDelProfileStr(link_.c_str(), "%s", "extra"), 0);
  ExpectWrittenThrough("[net]\r\nport=82\r\n");
}

}  // namespace
