/*
 * Tests the library's POSIX-style layer: byte-range locking with zoFlock, zoGetTimeOfDay with its
 * zone output, directory streams from zoOpenDir, zoKill with a stop event, and zoChangeDir.
 * Several tests start a child process running a ZUDIRI_CHILD_BODY routine. The child calls
 * channel.ready() once it holds its lock or event, and the parent then acts and checks how long it
 * took or the child's exit code. ZoneTest puts TZ back after each zone test, and the
 * change-directory tests use ChangeDirTest for their scratch folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "../support/path_limit.h"
#include "../support/scratch_dir.h"
#include "../support/scratch_test.h"
#include "zudiri.h"

namespace {

using zudiri_test::Child;
using zudiri_test::ScratchDir;
using zudiri_test::seconds_since;

// Creates the file if needed with owner-only permissions, so a lock can be taken on a path no test
// has written yet.
int open_rw(const std::string &path) { return ::open(path.c_str(), O_RDWR | O_CREAT, 0600); }

// Takes a lock on the file `argument` with zoFlock and holds it until
// released; "shared" is taken as a shared request.
ZUDIRI_CHILD_BODY(hold_flock) {
  size_t bar = argument.find('|');
  int fd = open_rw(argument.substr(bar + 1));
  // Only a "shared" prefix gives a blocking shared request; anything else gives an exclusive
  // non-blocking one.
  int operation = argument.substr(0, bar) == "shared" ? ZO_LOCK_SH : ZO_LOCK_EX | ZO_LOCK_NB;
  // The descriptor is never closed, so the lock lasts until the child exits.
  if (zoFlock(fd, operation) != 0) return 1;
  channel.ready();
  channel.wait_release();
  return 0;
}

// Takes the lock and ends two seconds later without releasing it.
ZUDIRI_CHILD_BODY(hold_flock_and_end) {
  int fd = open_rw(argument);
  if (zoFlock(fd, ZO_LOCK_EX | ZO_LOCK_NB) != 0) return 1;
  channel.ready();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // There is no unlock; the lock only ends when the process ends.
  return 0;  // ending the process releases the lock
}

// ---- flock ---------------------------------------------------------------

class FlockInvalid : public ::testing::TestWithParam<int> {};

TEST_P(FlockInvalid, RefusedWithEinvalWithoutLocking) {
  ScratchDir dir;
  int fd = open_rw(dir / "f");
  errno = 0;
  // Each invalid operation gives -1 with EINVAL.
  EXPECT_EQ(zoFlock(fd, GetParam()), -1);
  EXPECT_EQ(errno, EINVAL);
  int other = open_rw(dir / "f");
  // The second descriptor can then take an exclusive lock, which shows the bad call left nothing
  // locked.
  EXPECT_EQ(zoFlock(other, ZO_LOCK_EX | ZO_LOCK_NB), 0);  // nothing was taken
  ::close(other);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Operations, FlockInvalid,
                         ::testing::Values(0, 3, 4, 7, 9, 12, -1, INT_MAX));

TEST(Flock, DescriptorNotOpen) {
  for (int op : {ZO_LOCK_EX | ZO_LOCK_NB, ZO_LOCK_SH, ZO_LOCK_UN}) {
    errno = 0;
    // A descriptor the test never opened gives EBADF for every kind of request, an unlock
    // included.
    EXPECT_EQ(zoFlock(987654, op), -1) << op;
    EXPECT_EQ(errno, EBADF) << op;
  }
}

TEST(Flock, SecondDescriptorOfSameProcessRefused) {
  ScratchDir dir;
  int first = open_rw(dir / "f");
  int second = open_rw(dir / "f");
  ASSERT_EQ(zoFlock(first, ZO_LOCK_EX | ZO_LOCK_NB), 0);
  errno = 0;
  // Locks belong to descriptors, not to the process: a second descriptor in the same process is
  // refused.
  EXPECT_EQ(zoFlock(second, ZO_LOCK_EX | ZO_LOCK_NB), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(zoFlock(second, ZO_LOCK_SH | ZO_LOCK_NB), -1);
  EXPECT_EQ(zoFlock(first, ZO_LOCK_UN), 0);
  // Once the first descriptor unlocks, the shared request that failed before succeeds.
  EXPECT_EQ(zoFlock(second, ZO_LOCK_SH | ZO_LOCK_NB), 0);
  ::close(first);
  ::close(second);
}

TEST(Flock, RangeIsThirtyBytesAtCurrentPosition) {
  ScratchDir dir;
  int first = open_rw(dir / "f");
  int second = open_rw(dir / "f");
  ASSERT_EQ(zoFlock(first, ZO_LOCK_EX | ZO_LOCK_NB), 0);  // bytes 0..29
  ::lseek(second, 29, SEEK_SET);
  // Position 29 overlaps the last byte held by the first lock, so the request is refused.
  EXPECT_EQ(zoFlock(second, ZO_LOCK_EX | ZO_LOCK_NB), -1);
  ::lseek(second, 30, SEEK_SET);
  // Position 30 is the first byte outside the first lock's range, so the request is granted.
  EXPECT_EQ(zoFlock(second, ZO_LOCK_EX | ZO_LOCK_NB), 0);
  EXPECT_EQ(::lseek(second, 0, SEEK_CUR), 30);  // the position is not moved
  EXPECT_EQ(zoFlock(second, ZO_LOCK_UN), 0);
  ::close(first);
  ::close(second);
}

TEST(Flock, ReadOnlyDescriptorLocksAndKeepsOutWriters) {
  ScratchDir dir;
  std::string path = dir.write("f");
  int reader = ::open(path.c_str(), O_RDONLY);
  int writer = open_rw(path);
  // A read-only descriptor can lock, and its shared lock turns away both shared and exclusive
  // requests from a writer.
  ASSERT_EQ(zoFlock(reader, ZO_LOCK_SH | ZO_LOCK_NB), 0);
  EXPECT_EQ(zoFlock(writer, ZO_LOCK_EX | ZO_LOCK_NB), -1);
  EXPECT_EQ(zoFlock(writer, ZO_LOCK_SH | ZO_LOCK_NB), -1);
  ::close(reader);
  ::close(writer);
}

TEST(Flock, OtherProcessRefusedAtOnceThenGetsTheLockWhenReleased) {
  ScratchDir dir;
  std::string path = dir / "f";
  Child holder("hold_flock", "shared|" + path);  // shared: still exclusive
  int fd = open_rw(path);
  auto start = std::chrono::steady_clock::now();
  errno = 0;
  // Even a lock the child asked for as shared turns away both requests at once with EACCES.
  EXPECT_EQ(zoFlock(fd, ZO_LOCK_EX | ZO_LOCK_NB), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(zoFlock(fd, ZO_LOCK_SH | ZO_LOCK_NB), -1);  // shared excludes shared
  EXPECT_LT(seconds_since(start), 1.0);
  holder.release();
  // Waiting for the child's exit makes sure its lock is gone before the final request.
  ASSERT_EQ(holder.exit_code(), 0);
  EXPECT_EQ(zoFlock(fd, ZO_LOCK_EX | ZO_LOCK_NB), 0);
  ::close(fd);
}

TEST(Flock, WaitingRequestSucceedsWhenHolderLetsGo) {
  ScratchDir dir;
  std::string path = dir / "f";
  Child holder("hold_flock_and_end", path);
  int fd = open_rw(path);
  auto start = std::chrono::steady_clock::now();
  // The blocking request waits until the child exits, about two seconds after taking the lock.
  EXPECT_EQ(zoFlock(fd, ZO_LOCK_EX), 0);
  double waited = seconds_since(start);
  // More than 0.9 s shows the call really waited, and did not succeed early.
  EXPECT_GT(waited, 0.9);
  EXPECT_LT(waited, 8.0);
  ::close(fd);
}

// ---- gettimeofday ------------------------------------------------------

TEST(GetTimeOfDay, NullArgumentsAndRealMicroseconds) {
  // Two null pointers are accepted and still give 0.
  EXPECT_EQ(zoGetTimeOfDay(nullptr, nullptr), 0);
  // Both fields start at -1, so each one must be written by the call.
  ZoTimeval tv{-1, -1};
  int32_t before = static_cast<int32_t>(std::time(nullptr));
  EXPECT_EQ(zoGetTimeOfDay(&tv, nullptr), 0);
  // Seconds must fall within two of the time() reading taken just before the call.
  EXPECT_GE(tv.tv_sec, before);
  EXPECT_LE(tv.tv_sec, before + 2);
  EXPECT_GE(tv.tv_usec, 0);
  EXPECT_LE(tv.tv_usec, 999999);
}

// Sets the zone the runtime reads (NULL: none set).
void set_zone(const char *tz) {
#ifdef _WIN32
  ::_putenv_s("TZ", tz != nullptr ? tz : "");
  ::_tzset();
#else
  // A null zone removes TZ instead of setting it empty, so a variable that was unset before stays
  // unset.
  if (tz != nullptr) {
    ::setenv("TZ", tz, 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
#endif
}

class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *tz = std::getenv("TZ");
    // Tells an unset TZ apart from an empty one, so TearDown can restore the exact state.
    had_ = tz != nullptr;
    if (had_) old_ = tz;
  }
  void TearDown() override { set_zone(had_ ? old_.c_str() : nullptr); }
  bool had_ = false;
  std::string old_;
};

TEST_F(ZoneTest, SecondsWestAndDaylightFlag) {
  struct Case {
    const char *tz;
    int32_t west;
    int32_t daylight;
  } cases[] = {{"UTC0", 0, 0}, {"XXX-1", -3600, 0}, {"EST5EDT", 18000, 1}};
  for (const auto &c : cases) {
    set_zone(c.tz);
    // Both fields start at 99, so each one must be overwritten.
    ZoTimezone zone{99, 99};
    EXPECT_EQ(zoGetTimeOfDay(nullptr, &zone), 0);
    EXPECT_EQ(zone.tz_minuteswest, c.west) << c.tz;
    EXPECT_EQ(zone.tz_dsttime, c.daylight) << c.tz;
  }
}

// ---- directory streams -------------------------------------------------

std::set<std::string> walk(const std::string &path, int32_t *last_off = nullptr) {
  std::set<std::string> names;
  ZoDir *dir = zoOpenDir(path.c_str());
  // A stream that failed to open gives "<null>", a set that can never match the expected names.
  if (dir == nullptr) return {"<null>"};
  int32_t expected = 0;
  while (ZoDirent *entry = zoReadDir(dir)) {
    ++expected;
    // d_off counts the entries from 1, d_ino is always 1, and d_reclen equals the length of the
    // name.
    EXPECT_EQ(entry->d_off, expected);
    EXPECT_EQ(entry->d_ino, 1);
    EXPECT_EQ(entry->d_reclen, std::strlen(entry->d_name));
    names.insert(entry->d_name);
  }
  // After the end, another read must still give null.
  EXPECT_EQ(zoReadDir(dir), nullptr);  // an ended stream stays ended
  EXPECT_EQ(zoCloseDir(dir), 0);
  if (last_off != nullptr) *last_off = expected;
  return names;
}

class OpenDirForms : public ::testing::TestWithParam<const char *> {};

TEST_P(OpenDirForms, YieldsDotsAndEveryEntry) {
  ScratchDir dir;
  dir.write("d/a.txt");
  dir.write("d/b");
  dir.mkdir("d/sub");
  int32_t last = 0;
  // Five entries are expected, "." and ".." included, and the last d_off must be 5.
  EXPECT_EQ(walk(dir / GetParam(), &last), (std::set<std::string>{".", "..", "a.txt", "b", "sub"}));
  EXPECT_EQ(last, 5);
}

// A trailing slash, a trailing backslash and a doubled slash must all open the same folder.
INSTANTIATE_TEST_SUITE_P(Paths, OpenDirForms, ::testing::Values("d", "d/", "d\\", "d//"));

TEST(OpenDir, MissingDirectoryOrPlainFileGivesEmptyStream) {
  ScratchDir dir;
  std::string file = dir.write("plain");
  for (const std::string &path : {dir / "missing", dir / "missing/deeper", file}) {
    // A missing folder, a missing nested folder and a plain file each give a stream, not null, and
    // that stream yields no entries.
    ZoDir *stream = zoOpenDir(path.c_str());
    ASSERT_NE(stream, nullptr) << path;
    EXPECT_EQ(zoReadDir(stream), nullptr);
    EXPECT_EQ(zoReadDir(stream), nullptr);
    EXPECT_EQ(zoCloseDir(stream), 0);
  }
}

TEST(OpenDir, NullArguments) {
  EXPECT_EQ(zoOpenDir(nullptr), nullptr);
  EXPECT_EQ(zoReadDir(nullptr), nullptr);
  // Closing null is accepted and gives 0.
  EXPECT_EQ(zoCloseDir(nullptr), 0);
}

TEST(OpenDir, CloseAfterPartialWalk) {
  ScratchDir dir;
  dir.write("a");
  ZoDir *stream = zoOpenDir(dir.path().c_str());
  ASSERT_NE(stream, nullptr);
  // The stream is closed after reading a single entry.
  EXPECT_NE(zoReadDir(stream), nullptr);
  EXPECT_EQ(zoCloseDir(stream), 0);
}

// ---- kill --------------------------------------------------------------

ZUDIRI_CHILD_BODY(wait_forever) {
  channel.ready();
  // Never returns, so the child only ends when it is killed.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Whether the child was ended by `signal`: by the signal itself on POSIX
// systems, with the signal as its exit code on Windows.
bool ended_by(Child &child, int signal) {
#ifdef _WIN32
  // On Windows the signal shows up as the child's exit code.
  return child.exit_code() == signal;
#else
  int status = child.wait();
  // On POSIX systems the wait status must show death by that exact signal.
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
#endif
}

TEST(Kill, SignalZeroTestsExistence) {
  Child child("wait_forever");
  // 1234 works as a marker: errno must still hold it after the failing probe.
  errno = 1234;
  EXPECT_EQ(zoKill(child.pid(), 0), 0);
  EXPECT_TRUE(child.running());
  child.kill();
  child.wait();
  // Once the child has been killed and waited for, signal 0 finds no process.
  EXPECT_EQ(zoKill(child.pid(), 0), -1);  // ended (and reaped on POSIX): gone
  EXPECT_EQ(errno, 1234);                 // errno left as it was
}

// Zero, -1 and a negated process group id would address groups with POSIX kill(); here each one
// gives -1, and errno keeps its marker value.
TEST(Kill, NonPositiveIdsNeverReachGroups) {
  errno = 77;
  EXPECT_EQ(zoKill(0, 0), -1);
  EXPECT_EQ(zoKill(-1, 0), -1);
#ifndef _WIN32
  EXPECT_EQ(zoKill(-::getpgrp(), 0), -1);
#endif
  EXPECT_EQ(errno, 77);
}

TEST(Kill, TerminateWithoutStopEvent) {
  Child child("wait_forever");
  // The child made no stop event, so signal 15 ends it the ordinary way.
  EXPECT_EQ(zoKill(child.pid(), 15), 0);
  EXPECT_TRUE(ended_by(child, 15));
}

// The child makes its stop event ("zoevent" and its process id: a named
// event on Windows, a named semaphore elsewhere), waits up to 20 s for it,
// and exits 7 when it was set.
#ifdef _WIN32
ZUDIRI_CHILD_BODY(wait_for_stop_event) {
  std::string name = "zoevent" + std::to_string(::GetCurrentProcessId());
  // A manual-reset event that starts unset; the child exits 7 when the event is set and 2 on a
  // timeout.
  HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (event == nullptr) return 1;
  channel.ready();
  return ::WaitForSingleObject(event, 20000) == WAIT_OBJECT_0 ? 7 : 2;
}
void remove_stop_event(int32_t) {}
#else
// POSIX named semaphores take a name that starts with a slash.
std::string event_name(pid_t pid) { return "/zoevent" + std::to_string(pid); }

ZUDIRI_CHILD_BODY(wait_for_stop_event) {
  std::string name = event_name(::getpid());
  // O_EXCL makes the call fail if a semaphore of that name already exists.
  sem_t *event = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (event == SEM_FAILED) return 1;
  channel.ready();
  timespec deadline{};
  ::clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 20;
  int rc = ::sem_timedwait(event, &deadline);
  ::sem_unlink(name.c_str());
  return rc == 0 ? 7 : 2;
}
// A child ended by signal 9 cannot remove its semaphore, so the parent removes it.
void remove_stop_event(pid_t pid) { ::sem_unlink(event_name(pid).c_str()); }
#endif

class KillStopEvent : public ::testing::TestWithParam<int> {};

TEST_P(KillStopEvent, SetsTheEventInsteadOfEnding) {
  Child child("wait_for_stop_event");
  // Signals 2 and 15 set the child's stop event rather than ending the child, which then exits on
  // its own with 7.
  EXPECT_EQ(zoKill(child.pid(), GetParam()), 0);
  EXPECT_EQ(child.exit_code(), 7);
}

INSTANTIATE_TEST_SUITE_P(Signals, KillStopEvent, ::testing::Values(2, 15));

TEST(Kill, SignalNineIgnoresTheStopEvent) {
  Child child("wait_for_stop_event");
  EXPECT_EQ(zoKill(child.pid(), 9), 0);
  // The result is taken before cleanup, so the semaphore is removed even when the check fails.
  bool ended = ended_by(child, 9);
  remove_stop_event(child.pid());
  EXPECT_TRUE(ended);
}

// ---- zoChangeDir ---------------------------------------------------------

using ChangeDir = zudiri_test::ChangeDirTest;

TEST_F(ChangeDir, EitherSeparator) {
  std::string target = scratch_.mkdir("data/logs");
  // Backslashes are accepted as separators on every system.
  std::string backslashed = scratch_.path() + "\\data\\logs";
  ASSERT_EQ(zoChangeDir(backslashed.c_str()), 0);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), target));
  ASSERT_EQ(zoChangeDir((scratch_.path() + "/data").c_str()), 0);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), scratch_ / "data"));
}

TEST_F(ChangeDir, Failures) {
  std::filesystem::current_path(scratch_.path());
  EXPECT_EQ(zoChangeDir("missing"), -1);
  EXPECT_EQ(zoChangeDir(""), -1);
  EXPECT_EQ(zoChangeDir(nullptr), -1);
  std::string file = scratch_.write("plain");
  EXPECT_EQ(zoChangeDir(file.c_str()), -1);
  std::string longest;
  while (longest.size() < zudiri_test::kPathLimit - 1) longest += "ab/";
  longest.resize(zudiri_test::kPathLimit - 1);
  std::string too_long = longest + "c";
  errno = 0;
  EXPECT_EQ(zoChangeDir(too_long.c_str()), -1);
  // A path of exactly kPathLimit bytes is refused with ENAMETOOLONG.
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(zoChangeDir(longest.c_str()), -1);
  // Changes that fail must leave the current directory where it was.
  EXPECT_EQ(errno, ENOENT);  // within the limit: tried, and missing
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), scratch_.path()));
}

}  // namespace
