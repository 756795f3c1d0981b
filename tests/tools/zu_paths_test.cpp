// zu on paths past 260 bytes, and zu rmtree on the root directory reached
// through a bind mount.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/zu_runner.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;

using Ran = zudiri_test::ZuRun;

// Runs zu with `args` (as user nobody with `as_nobody`) and waits for it.
Ran zu(const std::vector<std::string> &args, const ScratchDir &dir, bool as_nobody = false) {
  // Files inside the scratch directory catch zu's standard output and error. They are read and
  // then removed once zu ends.
  std::string out = dir / ".out", err = dir / ".err";
  // Forks so the child can redirect its own output and, if asked, drop privileges without touching
  // the test process.
  pid_t child = ::fork();
  if (child == 0) {
    // The exit codes 90, 91 and 92 tell apart failures of the child's setup: redirection, dropping
    // privileges and exec.
    if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
        std::freopen(err.c_str(), "w", stderr) == nullptr)
      ::_exit(90);
    // setgid comes first because, once the user id is not root, changing the group would be
    // refused.
    if (as_nobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(91);
    std::string program = zudiri_test::zu_program();
    // execv needs non-const char *, so the words are copied into strings the child can point into.
    std::vector<std::string> words = args;
    std::vector<char *> argv = {program.data()};
    for (auto &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(92);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal reports -1.
  Ran run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  // Removing the capture files keeps them out of later listings and removals in the scratch
  // directory.
  fs::remove(out);
  fs::remove(err);
  return run;
}

// A folder below `dir` whose path passes 260 bytes.
std::string long_folder(const ScratchDir &dir) {
  std::string folder = dir.path();
  while (folder.size() < 282) folder += "/" + std::string(60, 'p');
  fs::create_directories(folder);
  return folder;
}

TEST(ZuLongPaths, FileAndProfileCommandsTakeThem) {
  ScratchDir dir;
  std::string folder = long_folder(dir);
  std::string ini = folder + "/p.ini";
  // dir.write takes a path relative to the scratch directory, so the prefix and its slash are cut
  // off.
  dir.write(ini.substr(dir.path().size() + 1), "[s]\nk=v\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The cases run in order: the set between the two gets is why the second get answers w.
  const std::vector<Case> cases = {
      {{"profile", "get", ini, "s", "k"}, "v\n"},
      {{"profile", "set", ini, "s", "k", "w"}, ""},
      {{"profile", "get", ini, "s", "k"}, "w\n"},
      {{"copy", dir.write("short", "data"), folder + "/copy"}, ""},
      {{"mkdir", folder + "/made/below"}, ""},
  };
  for (const auto &c : cases) {
    Ran run = zu(c.args, dir);
    EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1] << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
  }
  EXPECT_EQ(read_file(folder + "/copy"), "data");
  EXPECT_TRUE(fs::is_directory(folder + "/made/below"));
}

TEST(ZuLongPaths, RmtreeRemovesATreeWhosePathsPassThem) {
  ScratchDir dir;
  std::string folder = long_folder(dir);
  dir.write(folder.substr(dir.path().size() + 1) + "/file");
  // The first folder below the scratch directory, so rmtree must walk the whole chain of long
  // names.
  std::string top = folder.substr(0, folder.find('/', dir.path().size() + 1));
  Ran run = zu({"rmtree", top}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(top));
}

// The root bind-mounted elsewhere is still the root. The mount is read-only
// and zu runs as nobody, so a refusal that fails costs nothing. A mount
// inside a tree stays, and zu says so.
TEST(ZuRmtree, RefusesTheRootThroughABindMountAndKeepsMountsInside) {
  // Runs zu rmtree on a read-only bind mount of / as nobody, then, as root, on a tree with another
  // directory bound inside it. The child process does the mounting, so its mounts live only in its
  // own namespace.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  ScratchDir dir;
  // Lets nobody reach the scratch directory, so its refusal comes from zu and not from
  // permissions.
  fs::permissions(dir.path(), fs::perms::all);
  std::string place = dir.mkdir("root");
  std::string tree = dir.mkdir("tree/mounted");
  std::string kept = dir.write("outside/kept", "keep");
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string report;
    // unshare gives the child its own mount namespace, and the recursive MS_PRIVATE keeps its
    // mounts from reaching the host. A bind mount takes read-only only through a second remount,
    // hence two mount calls.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("/", place.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, place.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      // Any failed step is reported to the parent, which skips the test.
      report = std::string("skip: ") + std::strerror(errno);
    } else {
      Ran root = zu({"rmtree", place}, dir, true);
      report = std::to_string(root.status) + " " + root.err;
      // The second run is as root, so only zu's own check keeps it from removing outside/kept
      // through the mount.
      if (::mount((dir / "outside").c_str(), tree.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        Ran inside = zu({"rmtree", dir / "tree"}, dir);
        report += std::to_string(inside.status) + " " + inside.err;
      }
    }
    (void)!::write(pipe_ends[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[1024];
  // Reads until the child closes its end, which happens when it exits.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  ::waitpid(child, nullptr, 0);
  if (report.starts_with("skip: ")) GTEST_SKIP() << "no bind mount here (" << report << ")";
  // The two reports follow one another with nothing between them. Each run must fail with status
  // 1, and the mounted files must stay.
  EXPECT_EQ(report, "1 zu: " + place + ": refusing to remove the root directory\n" +
                        "1 zu: " + (dir / "tree") +
                        ": a file system mounted inside stays, with the directories that hold "
                        "it\n");
  EXPECT_TRUE(fs::is_directory(place));
  EXPECT_EQ(read_file(kept), "keep");
  EXPECT_TRUE(fs::is_directory(tree));
}

}  // namespace
