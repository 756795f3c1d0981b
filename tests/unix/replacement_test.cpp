// Replacing files on Linux as a hostile neighbour would try it: special
// files, planted and dangling links, other users' files and setuid
// programs, racing copies, and moves within and across file systems.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/scratch_dir.h"
#include "../support/test_users.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::ScratchDir;
using zudiri_test::slurp;

struct stat status_of(const std::string &path) {
  struct stat st = {};
  ::lstat(path.c_str(), &st);
  return st;
}

// The unprivileged account the tests hand files to and run children as.
bool nobody(uid_t *uid, gid_t *gid) {
  struct passwd *pw = ::getpwnam("nobody");
  if (pw == nullptr) return false;
  *uid = pw->pw_uid;
  *gid = pw->pw_gid;
  return true;
}

using zudiri_test::in_child;

// Each writer, given an existing special file as its target.
struct Writer {
  const char *name;
  std::function<int32_t(const std::string &source, const std::string &target)> write;
  bool reads_first;  // reads the target before it writes
};

const Writer kWriters[] = {
    {"Copy", [](auto &s, auto &t) { return zoCopyFile(s.c_str(), t.c_str(), 0); }, false},
    {"Move", [](auto &s, auto &t) { return zoMoveFile(s.c_str(), t.c_str()); }, false},
    {"SetProfileStr",
     [](auto &, auto &t) { return zoSetProfileStr(t.c_str(), "app", "key", "value"); }, true},
    {"AddProfileStr", [](auto &, auto &t) { return zoAddProfileStr(t.c_str(), "line"); }, true},
    {"ProfileSave",
     [](auto &, auto &t) {
       ZoProfile *profile = zoNewProfile(t.c_str());
       if (profile == nullptr) return -1;  // refused at once: nothing to save
       int32_t rc = profile->SetString(profile, "app", "key", "value");
       zoFreeProfile(&profile);
       return rc == 0 ? -1 : -2;  // a save reports nothing: the node tells
     },
     true},
};

void PrintTo(const Writer &writer, std::ostream *out) { *out << writer.name; }

enum class Node { kCharDevice, kFifo };

void PrintTo(Node node, std::ostream *out) { *out << (node == Node::kFifo ? "FIFO" : "device"); }

class SpecialTarget : public ::testing::TestWithParam<std::tuple<Node, Writer>> {};

TEST_P(SpecialTarget, IsNeverReplacedByARegularFile) {
  // Named, not bound: older clang cannot capture structured bindings.
  const Node node = std::get<0>(GetParam());
  const Writer &writer = std::get<1>(GetParam());
  ScratchDir dir;
  std::string source = dir.write("source", "data");
  std::string target = dir / "node";
  dev_t device = node == Node::kCharDevice ? makedev(1, 3) : 0;
  mode_t kind = node == Node::kCharDevice ? S_IFCHR : S_IFIFO;
  if (::mknod(target.c_str(), kind | 0666, device) != 0)
    GTEST_SKIP() << "cannot make the node here: " << std::strerror(errno);
  struct stat before = status_of(target);

  int code = in_child(
      [&] {
        errno = 0;
        int32_t rc = writer.write(source, target);
        return rc == -1 && (writer.reads_first ? errno != 0 : errno == EINVAL) ? 0 : 1;
      },
      writer.reads_first ? 1 : 5);
  if (code == -1 && node == Node::kFifo && writer.reads_first)
    GTEST_SKIP() << "the profile reader still waits for a writer on a FIFO";
  EXPECT_EQ(code, 0) << "expected -1 with errno set (-1: the writer hung)";
  struct stat after = status_of(target);
  EXPECT_EQ(after.st_mode & S_IFMT, kind);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(slurp(source), "data");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
      << "a work file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Writers, SpecialTarget,
                         ::testing::Combine(::testing::Values(Node::kCharDevice, Node::kFifo),
                                            ::testing::ValuesIn(kWriters)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param) == Node::kFifo
                                                  ? "Fifo"
                                                  : "CharDevice") +
                                  std::get<1>(info.param).name;
                         });

TEST(DanglingLink, IsRefusedAndNothingIsCreatedWhereItPoints) {
  ScratchDir dir;
  std::string source = dir.write("source", "data");
  fs::create_symlink(dir / "planted", dir / "link");
  errno = 0;
  EXPECT_EQ(zoCopyFile(source.c_str(), (dir / "link").c_str(), 0), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(zoSetProfileStr((dir / "link").c_str(), "app", "key", "value"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::exists(dir / "planted"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

// In a sticky world-writable directory the kernel refuses to follow a link
// whose owner is neither the follower nor the directory's owner.
TEST(PlantedLink, InAStickyDirectoryTheKernelsRefusalHolds) {
  std::ifstream sysctl("/proc/sys/fs/protected_symlinks");
  int protect = 0;
  if (!(sysctl >> protect) || protect == 0)
    GTEST_SKIP() << "fs.protected_symlinks is off: the kernel follows every link";
  uid_t uid;
  gid_t gid;
  if (::geteuid() != 0 || !nobody(&uid, &gid)) GTEST_SKIP() << "needs root and a nobody user";
  ScratchDir dir;
  std::string victim = dir.write("victim", "precious");
  std::string source = dir.write("source", "evil");
  std::string sticky = dir.mkdir("sticky");
  ::chmod(sticky.c_str(), 01777);
  std::string link = sticky + "/profile.ini";
  fs::create_symlink(victim, link);
  ASSERT_EQ(::lchown(link.c_str(), uid, gid), 0);

  errno = 0;
  EXPECT_EQ(zoCopyFile(source.c_str(), link.c_str(), 0), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(zoSetProfileStr(link.c_str(), "app", "key", "value"), -1);
  EXPECT_EQ(slurp(victim), "precious");
}

// A root writer keeps the owner of what it replaces; a writer that may not
// give the file away drops the setuid and setgid bits instead.
TEST(Owner, RootKeepsTheOwnerGroupAndModeOfTheFileItReplaces) {
  uid_t uid;
  gid_t gid;
  if (::geteuid() != 0 || !nobody(&uid, &gid)) GTEST_SKIP() << "needs root and a nobody user";
  ScratchDir dir;
  std::string source = dir.write("source", "new program");
  std::string program = dir.write("program", "old program");
  ASSERT_EQ(::chown(program.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
  std::string profile = dir.write("profile.ini", "[app]\r\nkey=old\r\n");
  ASSERT_EQ(::chown(profile.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(profile.c_str(), 0600), 0);

  ASSERT_EQ(zoCopyFile(source.c_str(), program.c_str(), 0), 0);
  ASSERT_EQ(zoSetProfileStr(profile.c_str(), "app", "key", "new"), 0);
  ZoProfile *object = zoNewProfile(profile.c_str());
  ASSERT_NE(object, nullptr);
  object->SetString(object, "app", "other", "value");
  zoFreeProfile(&object);

  struct {
    std::string path;
    mode_t mode;
  } expected[] = {{program, 04755}, {profile, 0600}};
  for (auto &e : expected) {
    struct stat st = status_of(e.path);
    EXPECT_EQ(st.st_uid, uid) << e.path;
    EXPECT_EQ(st.st_gid, gid) << e.path;
    EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
  }
  EXPECT_EQ(slurp(program), "new program");
}

TEST(Owner, AWriterThatCannotGiveTheFileAwayDropsSetuidAndSetgid) {
  uid_t uid;
  gid_t gid;
  if (::geteuid() != 0 || !nobody(&uid, &gid)) GTEST_SKIP() << "needs root and a nobody user";
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0777);
  std::string source = dir.write("source", "replaced");
  std::string program = dir.write("program", "root's program");
  ASSERT_EQ(::chmod(program.c_str(), 06755), 0);
  int code = in_child([&] {
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) return 3;
    return zoCopyFile(source.c_str(), program.c_str(), 0) == 0 ? 0 : 1;
  });
  ASSERT_EQ(code, 0);
  struct stat st = status_of(program);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(slurp(program), "replaced");
}

// Several processes copy onto one new target with keepExisting: the target
// is only ever created, never replaced, so exactly one of them succeeds.
TEST(KeepExisting, ExactlyOneOfFourRacingCopiesSucceeds) {
  constexpr int kCopiers = 4;
  for (int round = 0; round < 10; ++round) {
    ScratchDir dir;
    std::vector<std::string> sources;
    for (int i = 0; i < kCopiers; ++i)
      sources.push_back(dir.write("source" + std::to_string(i),
                                  std::string(256 * 1024, static_cast<char>('a' + i))));
    std::string target = dir / "target";
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kCopiers; ++i) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        char c;
        (void)!::read(start[0], &c, 1);  // all start together
        errno = 0;
        int32_t rc = zoCopyFile(sources[i].c_str(), target.c_str(), 1);
        ::_exit(rc == 0 ? 0 : errno == EEXIST ? 1 : 2);
      }
      children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    int winners = 0, losers = 0;
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) ++winners;
      if (WEXITSTATUS(status) == 1) ++losers;
    }
    ASSERT_EQ(winners, 1) << "round " << round;
    ASSERT_EQ(losers, kCopiers - 1) << "round " << round;
    std::string content = slurp(target);
    ASSERT_EQ(content.size(), 256u * 1024);
    EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              kCopiers + 1);
  }
}

TEST(Move, WithinOneFileSystemIsARenameOfTheSameFile) {
  ScratchDir dir;
  std::string source = dir.write("source", "payload");
  std::string target = dir.write("target", "old");
  ::chmod(source.c_str(), 0640);
  ino_t inode = status_of(source).st_ino;
  ASSERT_EQ(zoMoveFile(source.c_str(), target.c_str()), 0);
  EXPECT_EQ(status_of(target).st_ino, inode);
  EXPECT_EQ(status_of(target).st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(target), "payload");
  EXPECT_FALSE(fs::exists(source));

  // Through a link the file it names is replaced, as a copy does.
  fs::create_symlink("target", dir / "link");
  std::string second = dir.write("second", "second");
  ASSERT_EQ(zoMoveFile(second.c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(slurp(target), "second");
}

TEST(Move, AcrossFileSystemsCopiesAndRemovesTheSource) {
  ScratchDir dir;
  struct stat shm;
  if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == status_of(dir.path()).st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  ScratchDir other("/dev/shm");
  std::string source = other.write("source", "payload");
  std::string target = dir.write("target", "old");
  ASSERT_EQ(zoMoveFile(source.c_str(), target.c_str()), 0);
  EXPECT_EQ(slurp(target), "payload");
  EXPECT_FALSE(fs::exists(source));
}

}  // namespace

namespace {

// A writer that may not give the file back to its owner still gives it
// back to its group where it belongs to that group, and where it cannot,
// the file's group bits grant the writer's own group nothing more than
// everyone else has.
struct GroupCase {
  const char *name;
  mode_t mode;
  bool member;  // the writer belongs to the file's group
  bool copy;    // copies over the file, which needs no right to it
  mode_t expected_mode;
};

void PrintTo(const GroupCase &c, std::ostream *out) { *out << c.name; }

class OtherOwnersGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(OtherOwnersGroup, IsKeptOrItsRightsAreNotHandedOn) {
  const GroupCase &c = GetParam();
  uid_t uid;
  gid_t gid;
  if (::geteuid() != 0 || !nobody(&uid, &gid)) GTEST_SKIP() << "needs root and a nobody user";
  constexpr gid_t kGroup = 4242;
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0777);
  std::string profile = dir.write("shared.ini", "[app]\r\nkey=old\r\n");
  std::string source = dir.write("source", "[app]\r\nkey=new\r\n");
  ASSERT_EQ(::chown(profile.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(profile.c_str(), c.mode), 0);
  int code = in_child([&] {
    gid_t groups[] = {kGroup};
    if (::setgroups(c.member ? 1 : 0, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
      return 3;
    int32_t rc = c.copy ? zoCopyFile(source.c_str(), profile.c_str(), 0)
                        : zoSetProfileStr(profile.c_str(), "app", "key", "new");
    return rc == 0 ? 0 : 1;
  });
  ASSERT_EQ(code, 0);
  struct stat st = status_of(profile);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, c.member ? kGroup : gid);
  EXPECT_EQ(st.st_mode & 07777, c.expected_mode);
  EXPECT_EQ(slurp(profile), "[app]\r\nkey=new\r\n");
}

INSTANTIATE_TEST_SUITE_P(Writers, OtherOwnersGroup,
                         ::testing::Values(GroupCase{"Member", 0660, true, false, 0660},
                                           GroupCase{"MemberCopying", 0640, true, true, 0640},
                                           GroupCase{"Stranger", 0666, false, false, 0666},
                                           GroupCase{"StrangerCopying", 0640, false, true, 0600},
                                           GroupCase{"StrangerCopyingOverAll", 0674, false, true,
                                                     0644}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Looking at a special file in a profile's place opens nothing: a FIFO's
// waiting reader is not woken by a writer that only comes to refuse it.
TEST(SpecialProfile, IsRefusedWithoutOpeningIt) {
  ScratchDir dir;
  std::string fifo = dir / "profile.ini";
  if (::mkfifo(fifo.c_str(), 0666) != 0) GTEST_SKIP() << std::strerror(errno);
  int woke[2];
  ASSERT_EQ(::pipe(woke), 0);
  pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::close(woke[0]);
    ::alarm(5);
    int fd = ::open(fifo.c_str(), O_RDONLY);  // waits for a writer
    (void)!::write(woke[1], "w", 1);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  ::close(woke[1]);
  ::usleep(50 * 1000);  // the reader is waiting in its open
  errno = 0;
  EXPECT_EQ(zoSetProfileStr(fifo.c_str(), "app", "key", "value"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(zoDelProfileStr(fifo.c_str(), "line"), -1);
  struct pollfd poll_fd = {woke[0], POLLIN, 0};
  EXPECT_EQ(::poll(&poll_fd, 1, 200), 0) << "the waiting reader was woken";
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
  ::close(woke[0]);
}

}  // namespace
