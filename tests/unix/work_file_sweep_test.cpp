// A rewrite or a save of a profile removes the work files that killed
// writers of that same profile left behind (no writer holds them), and
// nothing else.
#include <fcntl.h>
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
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::write_file;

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

// Ages a file past the moment its writer would have locked it.
void age(const std::string &path) {
  struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_P(WorkFileSweep, RemovesOnlyWorkFilesOfDeadWritersOfThatProfile) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\r\nk=old\r\n");
  const std::string stale = "p.ini.zo-00112233445566ff.tmp";
  const std::string busy = "p.ini.zo-0123456789abcdef.tmp";    // its writer holds it
  const std::string young = "p.ini.zo-fedcba9876543210.tmp";   // its writer is about to
  const std::string others = "p.ini.zo-1111111111111111.tmp";  // another user's
  const std::set<std::string> kept = {
      "p.ini",
      busy,
      young,
      "other.ini.zo-00112233445566ff.tmp",                 // another profile's
      "p.ini.zo-00112233445566ff.tmp.keep",                // not the library's pattern
      "p.ini.zo-00112233445566FF.tmp",                     //
      "p.ini.zo-001122.tmp",                               //
      "p.ini.zo" + std::to_string(dead_pid()) + "-3.tmp",  //
      "p.ini.zo-2222222222222222.tmp",                     // a link
      "p.ini.zo-3333333333333333.tmp",                     // a directory
      "p.ini.zo-4444444444444444.tmp",                     // a file with a second name
      "p.ini.zo-4444444444444444.tmp.second",              //
      others,
      "outside",
  };
  for (const std::string &name : kept) {
    if (name == "p.ini" || name == "outside" || name.find("-2222") != std::string::npos ||
        name.find("-3333") != std::string::npos || name.ends_with(".second"))
      continue;
    write_file(scratch.path(name), "half a profile");
  }
  write_file(scratch.path(stale), "half a profile");
  write_file(scratch.path("outside"), "not yours");
  fs::create_symlink(scratch.path("outside"), scratch.path("p.ini.zo-2222222222222222.tmp"));
  fs::create_directory(scratch.path("p.ini.zo-3333333333333333.tmp"));
  fs::create_hard_link(scratch.path("p.ini.zo-4444444444444444.tmp"),
                       scratch.path("p.ini.zo-4444444444444444.tmp.second"));
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(scratch.path(others).c_str(), 65534, 65534), 0);
  }
  for (const std::string &name : kept) {
    if (name != young) age(scratch.path(name));
  }
  age(scratch.path(stale));
  // A live writer's lock, as one in another PID namespace would hold it.
  int held = ::open(scratch.path(busy).c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &range), 0);

  GetParam().write(path);
  ::close(held);

  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(scratch.path()))
    names.insert(entry.path().filename().string());
  std::set<std::string> expected = kept;
  if (!root) expected.erase(others);  // ours after all
  EXPECT_EQ(names, expected);
  EXPECT_EQ(read_file(scratch.path("outside")), "not yours");
  EXPECT_NE(read_file(path).find("k=new\r\n"), std::string::npos);
}

// Names that other users plant where a writer puts its work file can
// neither fail a rewrite nor get in its way: the name is not guessable.
TEST(WorkFileNames, PlantedNamesFailNoRewrite) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\nk=0\n");
  pid_t self = ::getpid();
  for (int n = 0; n < 2000; ++n) {
    write_file(scratch.path("p.ini.zo" + std::to_string(self) + "-" + std::to_string(n) + ".tmp"),
               "planted");
  }
  for (int i = 1; i <= 20; ++i)
    ASSERT_EQ(zoSetProfileStr(path.c_str(), "s", "k", std::to_string(i).c_str()), 0) << i;
  EXPECT_EQ(read_file(path), "[s]\nk=20\n");
}

INSTANTIATE_TEST_SUITE_P(EachWriter, WorkFileSweep, ::testing::ValuesIn(kWriters),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
