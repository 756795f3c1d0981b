// A rewrite run as root where another user controls the directory cannot be
// steered by that user into a file she does not own: not through a link she
// plants before the call or after an object was loaded, not by swapping the
// profile for a link while writers run.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "../support/scratch_dir.h"
#include "../support/test_users.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::TestUsers;

const std::string kSecret = "[db]\npassword=hunter2\n";

// Root's own file beside a directory that `mallory` owns.
struct Stage {
  ScratchDir scratch;
  std::string home, secret;
  explicit Stage(const zudiri_test::Account &mallory) {
    ::chmod(scratch.path().c_str(), 0755);
    home = scratch.path() + "/home";
    secret = scratch.path() + "/secret.ini";
    fs::create_directory(home);
    EXPECT_EQ(::chown(home.c_str(), mallory.uid, mallory.gid), 0);
    std::ofstream(secret) << kSecret;
    ::chmod(secret.c_str(), 0600);
  }
  // A link that mallory owns, in her directory, to root's file.
  void plant(const std::string &name, const zudiri_test::Account &mallory) {
    std::string link = home + "/" + name;
    fs::remove(link);
    fs::create_symlink(secret, link);
    EXPECT_EQ(::lchown(link.c_str(), mallory.uid, mallory.gid), 0);
  }
  void expect_secret_untouched() {
    struct stat st;
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(read_file(secret), kSecret);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
};

struct Writer {
  const char *name;
  std::function<int32_t(const std::string &path, const std::string &source)> write;
};

void PrintTo(const Writer &w, std::ostream *out) { *out << w.name; }

const Writer kWriters[] = {
    {"SetProfileStr", [](auto &p, auto &) { return zoSetProfileStr(p.c_str(), "db", "k", "v"); }},
    {"AddProfileStr", [](auto &p, auto &) { return zoAddProfileStr(p.c_str(), "line"); }},
    {"DelProfileStr", [](auto &p, auto &) { return zoDelProfileStr(p.c_str(), "[db]"); }},
    {"CopyFile", [](auto &p, auto &s) { return zoCopyFile(s.c_str(), p.c_str(), 0); }},
    {"MoveFile", [](auto &p, auto &s) { return zoMoveFile(s.c_str(), p.c_str()); }},
    {"ProfileSave",
     [](auto &p, auto &) {
       ZoProfile *profile = zoNewProfile(p.c_str());
       if (profile == nullptr) return -1;
       profile->SetString(profile, "db", "k", "v");
       errno = 0;
       zoFreeProfile(&profile);
       return errno == 0 ? 0 : -1;
     }},
};

class Steered : public ::testing::TestWithParam<Writer> {};

// A link she planted, and a file of root's own in her directory, which she
// could swap at any moment: both refused with EPERM, root's file untouched.
TEST_P(Steered, ThroughADirectoryAnotherUserOwnsIsRefused) {
  TestUsers users({"mal"});
  if (!users.missing().empty()) GTEST_SKIP() << users.missing();
  Stage stage(users["mal"]);
  std::string source = stage.scratch.path() + "/source";
  for (const char *kind : {"link", "root's file"}) {
    SCOPED_TRACE(kind);
    std::string target = stage.home + "/p.ini";
    if (std::string(kind) == "link") {
      stage.plant("p.ini", users["mal"]);
    } else {
      fs::remove(target);
      std::ofstream(target) << kSecret;
    }
    std::ofstream(source) << "[db]\nk=new\n";
    errno = 0;
    EXPECT_EQ(GetParam().write(target, source), -1);
    EXPECT_EQ(errno, EPERM);
    stage.expect_secret_untouched();
    if (std::string(kind) == "link") {
      EXPECT_TRUE(fs::is_symlink(target));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachWriter, Steered, ::testing::ValuesIn(kWriters),
                         [](const auto &info) { return std::string(info.param.name); });

// The object looks its path up again when it saves: a link planted after
// the load must not take the object's text.
TEST(SteeredSave, ALinkPlantedAfterTheLoadIsRefused) {
  TestUsers users({"mal"});
  if (!users.missing().empty()) GTEST_SKIP() << users.missing();
  Stage stage(users["mal"]);
  std::string target = stage.home + "/p.ini";
  std::ofstream(target) << "[db]\nuser=mal\n";
  ASSERT_EQ(::chown(target.c_str(), users["mal"].uid, users["mal"].gid), 0);
  ZoProfile *profile = zoNewProfile(target.c_str());
  ASSERT_NE(profile, nullptr);
  stage.plant("p.ini", users["mal"]);
  profile->SetString(profile, "db", "k", "v");
  errno = 0;
  zoFreeProfile(&profile);
  EXPECT_EQ(errno, EPERM);
  stage.expect_secret_untouched();
}

// She swaps her profile with a link to root's file as fast as she can while
// root sets a key in it: root's file never changes and root's secret never
// lands in hers, whichever way each rewrite goes.
TEST(SteeredRace, SwappingAProfileWithALinkGainsNothing) {
  TestUsers users({"mal"});
  if (!users.missing().empty()) GTEST_SKIP() << users.missing();
  const auto &mal = users["mal"];
  Stage stage(mal);
  std::string profile = stage.home + "/p.ini";
  std::string decoy = stage.home + "/decoy";
  std::ofstream(profile) << "[db]\nuser=mal\n";
  ASSERT_EQ(::chown(profile.c_str(), mal.uid, mal.gid), 0);
  stage.plant("decoy", mal);
  pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(mal.gid) != 0 || ::setuid(mal.uid) != 0)
      ::_exit(125);
    ::alarm(60);  // never outlives a test run that went wrong
    for (;;) ::renameat2(AT_FDCWD, profile.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
  }
  int written = 0, refused = 0;
  for (int i = 0; i < 1000; ++i) {
    errno = 0;
    if (zoSetProfileStr(profile.c_str(), "db", "k", std::to_string(i).c_str()) == 0)
      ++written;
    else
      ++refused;
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  stage.expect_secret_untouched();
  for (const std::string &name : {profile, decoy}) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    EXPECT_EQ(read_file(name).find("hunter2"), std::string::npos) << name;
    EXPECT_EQ(st.st_uid, mal.uid) << name;
  }
  RecordProperty("written", written);
  RecordProperty("refused", refused);
  EXPECT_EQ(written + refused, 1000);
}

}  // namespace
