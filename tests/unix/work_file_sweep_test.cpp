// A rewrite or a save of a profile removes the work files that killed
// writers of that same profile left behind, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "../profile/scratch.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using profile_test::read_file;
using profile_test::Scratch;
using profile_test::write_file;

// The id of a process that has ended and been reaped.
pid_t dead_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  profile_test::wait_for(child);
  return child;
}

struct Writer {
  const char *name;
  std::function<void(const std::string &path)> write;
};

const Writer kWriters[] = {
    {"Rewrite", [](const std::string &path) { zoSetProfileStr(path.c_str(), "s", "k", "new"); }},
    {"Save",
     [](const std::string &path) {
       ZoProfile *profile = zoNewProfile(path.c_str());
       ASSERT_NE(profile, nullptr);
       profile->SetString(profile, "s", "k", "new");
       zoFreeProfile(&profile);
     }},
};

void PrintTo(const Writer &writer, std::ostream *out) { *out << writer.name; }

class WorkFileSweep : public ::testing::TestWithParam<Writer> {};

TEST_P(WorkFileSweep, RemovesOnlyWorkFilesOfDeadWritersOfThatProfile) {
  Scratch scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\r\nk=old\r\n");
  std::string dead = std::to_string(dead_pid());
  std::string alive = std::to_string(::getppid());
  std::string own = std::to_string(::getpid());
  auto file = [&](const std::string &name) {
    write_file(scratch.path(name), "half a profile");
    return scratch.path(name);
  };

  std::string stale = "p.ini.zo" + dead + "-3.tmp";
  file(stale);
  const std::set<std::string> kept = {
      "p.ini",
      "p.ini.zo" + alive + "-3.tmp",        // its writer may still be at work
      "p.ini.zo" + own + "-999.tmp",        // so may another thread of ours
      "other.ini.zo" + dead + "-3.tmp",     // another profile's
      "p.ini.zo" + dead + "-3.tmp.keep",    // not the library's pattern
      "p.ini.zo" + dead + "-x.tmp",         //
      "p.ini.zo" + dead + ".tmp",           //
      "p.ini.zo-3.tmp",                     //
      "p.ini.zo" + dead + "-4.tmp",         // a link
      "p.ini.zo" + dead + "-5.tmp",         // a directory
      "p.ini.zo" + dead + "-6.tmp",         // a file with a second name
      "p.ini.zo" + dead + "-6.tmp.second",  //
      "p.ini.zo" + dead + "-7.tmp",         // another user's
      "outside",
  };
  for (const std::string &name : kept) {
    if (name == "p.ini" || name.ends_with("-4.tmp") || name.ends_with("-5.tmp") ||
        name.ends_with("-6.tmp.second"))
      continue;
    file(name);
  }
  write_file(scratch.path("outside"), "not yours");
  fs::create_symlink(scratch.path("outside"), scratch.path("p.ini.zo" + dead + "-4.tmp"));
  fs::create_directory(scratch.path("p.ini.zo" + dead + "-5.tmp"));
  fs::create_hard_link(scratch.path("p.ini.zo" + dead + "-6.tmp"),
                       scratch.path("p.ini.zo" + dead + "-6.tmp.second"));
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(scratch.path("p.ini.zo" + dead + "-7.tmp").c_str(), 65534, 65534), 0);
  }

  GetParam().write(path);

  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(scratch.dir()))
    names.insert(entry.path().filename().string());
  std::set<std::string> expected = kept;
  if (!root) expected.erase("p.ini.zo" + dead + "-7.tmp");  // ours after all
  EXPECT_EQ(names, expected);
  EXPECT_EQ(read_file(scratch.path("outside")), "not yours");
  EXPECT_NE(read_file(path).find("k=new\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachWriter, WorkFileSweep, ::testing::ValuesIn(kWriters),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
