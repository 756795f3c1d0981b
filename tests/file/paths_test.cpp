/*
 * Tests, through the library's C interface, the conversion between file URLs and local paths, the
 * search for a free numbered file name, and named file locks. Parameterised suites feed tables of
 * input and expected output into one test body each. The lock tests time each call with
 * seconds_since to tell a first attempt from one that waited. Child processes run routines defined
 * with ZUDIRI_CHILD_BODY and call channel.ready() once they hold the lock, and only then does the
 * parent try to take it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::Child;
using zudiri_test::ScratchDir;
using zudiri_test::seconds_since;

// ---- file URLs -----------------------------------------------------------

// A path as the library writes it: with the system's separator.
std::string native(std::string path) {
#ifdef _WIN32
  // Forward slashes become backslashes only on Windows, so one expected string serves both
  // systems.
  for (char &c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

struct Conversion {
  const char *input;
  const char *expected;
};

// Quotes the input so that a row with an empty input still prints as something visible.
void PrintTo(const Conversion &c, std::ostream *out) { *out << '"' << c.input << '"'; }

class UrlToPath : public ::testing::TestWithParam<Conversion> {};

TEST_P(UrlToPath, Converts) {
  char result[ZO_MAX_PATH + 20];
  // The function returns its result argument, so the pointer is compared first and then the text.
  EXPECT_EQ(zoURLToDosPath(GetParam().input, result), result);
  EXPECT_EQ(result, native(GetParam().expected));
}

// Accepted forms: a "localhost" host or an empty host, and a scheme and host in any case; "C|"
// becomes "C:". Any other host is dropped together with the first component after it
// ("server/share/x" gives "share/x", "C|/dir" gives "dir"). A string without a scheme loses a
// leading "C|/" and is otherwise returned unchanged.
INSTANTIATE_TEST_SUITE_P(
    Forms, UrlToPath,
    ::testing::Values(Conversion{"file://localhost/home/u/a b.txt", "/home/u/a b.txt"},
                      Conversion{"file:///home/u/a b.txt", "/home/u/a b.txt"},
                      Conversion{"FILE://LocalHost/x", "/x"},
                      Conversion{"file://localhost/C|/dir/a.txt", "C:/dir/a.txt"},
                      Conversion{"file:///C|/dir/a.txt", "C:/dir/a.txt"},
                      Conversion{"file://localhost/C|", "C:"}, Conversion{"file://localhost/", "/"},
                      Conversion{"file://C|/dir", "dir"},
                      Conversion{"file://server/share/x", "share/x"}, Conversion{"C|/x", "x"},
                      Conversion{"a.txt", "a.txt"}, Conversion{"", ""}));

class PathToUrl : public ::testing::TestWithParam<Conversion> {};

TEST_P(PathToUrl, Converts) {
  char result[ZO_MAX_PATH + 20];
  EXPECT_EQ(zoDosPathToURL(GetParam().input, result), result);
  EXPECT_STREQ(result, GetParam().expected);
}

// Backslashes become slashes and the drive colon becomes "|". An empty path, like "/", yields only
// the prefix. A relative path is placed after the prefix unchanged.
INSTANTIATE_TEST_SUITE_P(
    Forms, PathToUrl,
    ::testing::Values(Conversion{"/home/u/a b.txt", "file://localhost/home/u/a b.txt"},
                      Conversion{"C:\\data\\a.txt", "file://localhost/C|/data/a.txt"},
                      Conversion{"C:/data/a.txt", "file://localhost/C|/data/a.txt"},
                      Conversion{"", "file://localhost/"}, Conversion{"/", "file://localhost/"},
                      Conversion{"rel/x", "file://localhost/rel/x"}));

TEST(FileUrls, RoundTrips) {
  // "/a/b:c" checks that a colon away from the drive position comes back unchanged.
  for (const char *path : {"/home/u/a b.txt", "C:/data/a.txt", "/", "/a/b:c"}) {
    char url[ZO_MAX_PATH + 20], back[ZO_MAX_PATH + 20];
    zoDosPathToURL(path, url);
    EXPECT_EQ(zoURLToDosPath(url, back), native(path)) << url;
  }
  // With a null result buffer either function returns null.
  EXPECT_EQ(zoURLToDosPath("x", nullptr), nullptr);
  EXPECT_EQ(zoDosPathToURL("x", nullptr), nullptr);
  char result[32];
  // A null input counts as empty: the URL side gives "", the path side gives only the prefix.
  EXPECT_STREQ(zoURLToDosPath(nullptr, result), "");
  EXPECT_STREQ(zoDosPathToURL(nullptr, result), "file://localhost/");
}

// ---- numbered free names -----------------------------------------------

struct TagCase {
  std::vector<const char *> existing;  // "name/" makes a directory
  const char *path;
  // Relative to the scratch directory, like `path`.
  const char *expected;
};

void PrintTo(const TagCase &c, std::ostream *out) { *out << c.expected; }

class AutoFileTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(AutoFileTag, FirstFreeName) {
  ScratchDir dir;
  // Names ending in "/" are made as directories, the rest as files.
  for (std::string name : GetParam().existing) {
    if (name.back() == '/') {
      dir.mkdir(name);
    } else {
      dir.write(name);
    }
  }
  char result[ZO_MAX_PATH + 20];
  std::string path = dir / GetParam().path;
  // ASSERT stops the test so that an unset buffer is never compared after a failed call.
  ASSERT_EQ(zoAutoFileTag(path.c_str(), result), result);
  EXPECT_EQ(std::string(result), dir / GetParam().expected);
}

// The number goes before the last extension, counting up from 1, so a gap at -1 is used again. A
// free name comes back unchanged. A name without an extension gets ".tmp", and a leading dot
// counts as the extension ("-1.profile"). A trailing dot keeps its empty extension, a dot in a
// folder name is ignored, and only the last dot counts in "a.b.c". Directories take up names just
// as files do.
INSTANTIATE_TEST_SUITE_P(
    Names, AutoFileTag,
    ::testing::Values(TagCase{{}, "report.txt", "report.txt"},
                      TagCase{{"report.txt", "report-1.txt"}, "report.txt", "report-2.txt"},
                      TagCase{{"report.txt", "report-2.txt"}, "report.txt", "report-1.txt"},
                      TagCase{{"notes"}, "notes", "notes-1.tmp"},
                      TagCase{{".profile"}, ".profile", "-1.profile"},
                      TagCase{{"memo."}, "memo.", "memo-1."},
                      TagCase{{"my.dir/report"}, "my.dir/report", "my.dir/report-1.tmp"},
                      TagCase{{"taken/", "taken-1.tmp/"}, "taken", "taken-2.tmp"},
                      TagCase{{"a.b.c"}, "a.b.c", "a.b-1.c"}));

TEST(AutoFileTagLimits, LongNamesAreRefused) {
  ScratchDir dir;
  char result[ZO_MAX_PATH + 20];
  std::string at_limit = dir.path() + "/";
  // The filler length is 258 minus the prefix minus 2 for ".t", which brings the whole path to
  // exactly 258 bytes.
  at_limit += std::string(258 - at_limit.size() - 2, 'n') + ".t";  // 258 bytes
  ASSERT_EQ(at_limit.size(), 258u);
  dir.write(at_limit.substr(dir.path().size() + 1));
  EXPECT_EQ(zoAutoFileTag(at_limit.c_str(), result), nullptr);  // "-1" would pass 259
  // A 260-byte path is over the limit before any number is added.
  EXPECT_EQ(zoAutoFileTag(std::string(260, 'x').c_str(), result), nullptr);
  EXPECT_STREQ(zoAutoFileTag("", result), "");
  EXPECT_EQ(zoAutoFileTag("x", nullptr), nullptr);
}

// ---- named locks ---------------------------------------------------------

TEST(LockFile, NoAttemptsStillCreatesTheFile) {
  ScratchDir dir;
  std::string path = dir / "lock";
  // With zero attempts the call fails, yet the lock file is still created, and it is empty.
  EXPECT_EQ(zoLockFile(path.c_str(), 0), -1);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(LockFile, HeldLockRefusesSecondLockerOfSameProcess) {
  ScratchDir dir;
  std::string path = dir / "lock";
  int32_t held = zoLockFile(path.c_str(), 1);
  ASSERT_GE(held, 0);
  auto start = std::chrono::steady_clock::now();
  // A second lock on the same path fails even within the same process.
  EXPECT_EQ(zoLockFile(path.c_str(), 1), -1);
  // With a single attempt allowed, a wait of more than 0.9 s shows the pause is spent even though
  // no retry follows.
  EXPECT_GT(seconds_since(start), 0.9);  // the pause follows the last attempt
  EXPECT_EQ(zoUnLockFile(held), 0);
  start = std::chrono::steady_clock::now();
  int32_t again = zoLockFile(path.c_str(), 1);
  EXPECT_GE(again, 0);
  EXPECT_LT(seconds_since(start), 0.5);  // first attempt
  EXPECT_EQ(zoUnLockFile(again), 0);
  EXPECT_TRUE(fs::exists(path));  // the lock file outlives the lock
}

TEST(LockFile, FailuresAndUnlockOfNothing) {
  ScratchDir dir;
  auto start = std::chrono::steady_clock::now();
  // A missing folder, a directory, an empty name, null and a 300-byte name each fail with five
  // attempts allowed.
  EXPECT_EQ(zoLockFile((dir / "missing/lock").c_str(), 5), -1);
  EXPECT_EQ(zoLockFile(dir.path().c_str(), 5), -1);  // a directory
  EXPECT_EQ(zoLockFile("", 5), -1);
  EXPECT_EQ(zoLockFile(nullptr, 5), -1);
  EXPECT_EQ(zoLockFile(std::string(300, 'l').c_str(), 5), -1);
  // All five failures together take under a second, so none of them waits between attempts.
  EXPECT_LT(seconds_since(start), 1.0);
  // Unlocking -1, the value a failed lock returns, is accepted and gives 0.
  EXPECT_EQ(zoUnLockFile(-1), 0);
}

TEST(LockFile, KeepsOutALogWritersLock) {
  ScratchDir dir;
  std::string path = dir / "app.log";
  int32_t held = zoLockFile(path.c_str(), 1);
  ASSERT_GE(held, 0);
  int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
  errno = 0;
  // A non-blocking zoFlock on a separate descriptor of the locked file fails at once with EACCES
  // and succeeds after zoUnLockFile, so both calls respect each other's locks.
  EXPECT_EQ(zoFlock(writer, ZO_LOCK_EX | ZO_LOCK_NB), -1);
  EXPECT_EQ(errno, EACCES);
  zoUnLockFile(held);
  EXPECT_EQ(zoFlock(writer, ZO_LOCK_EX | ZO_LOCK_NB), 0);
  ::close(writer);
}

// Holds the lock on the file `argument` until released.
ZUDIRI_CHILD_BODY(hold_lock) {
  int32_t fd = zoLockFile(argument.c_str(), 1);
  // Exits 1 before calling ready, so the parent can tell that the child never got the lock.
  if (fd < 0) return 1;
  channel.ready();
  channel.wait_release();
  zoUnLockFile(fd);
  return 0;
}

// Holds the lock on the file after the "|" for the milliseconds before it.
ZUDIRI_CHILD_BODY(hold_lock_for) {
  // The argument looks like "1500|" followed by the path: the lock is held for 1500 ms.
  size_t bar = argument.find('|');
  int32_t fd = zoLockFile(argument.substr(bar + 1).c_str(), 1);
  if (fd < 0) return 1;
  channel.ready();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argument.substr(0, bar))));
  zoUnLockFile(fd);
  return 0;
}

TEST(LockFileSlow, OtherProcessGivesUpAfterItsAttempts) {
  ScratchDir dir;
  std::string path = dir / "lock";
  Child holder("hold_lock", path);
  auto start = std::chrono::steady_clock::now();
  // Three attempts against a holder that never lets go take more than 2.5 s, about one second
  // each; the 10 s bound catches a wait that runs away.
  EXPECT_EQ(zoLockFile(path.c_str(), 3), -1);
  double waited = seconds_since(start);
  EXPECT_GT(waited, 2.5);
  EXPECT_LT(waited, 10.0);
}

TEST(LockFileSlow, OtherProcessGetsTheLockWhenTheHolderLetsGo) {
  ScratchDir dir;
  std::string path = dir / "lock";
  Child holder("hold_lock_for", "1500|" + path);
  // Five attempts outlast the 1.5 s hold, so the lock is taken once the child releases it.
  int32_t fd = zoLockFile(path.c_str(), 5);
  EXPECT_GE(fd, 0);
  zoUnLockFile(fd);
  // An exit code of 0 confirms the child held the lock and released it normally.
  EXPECT_EQ(holder.exit_code(), 0);
}

// A waiter polls in milliseconds: a lock let go 100 ms into the wait is
// taken well before the whole second a pause used to last.
TEST(LockFileSlow, WaiterTakesTheLockSoonAfterItsRelease) {
  ScratchDir dir;
  std::string path = dir / "lock";
  struct Case {
    const char *name;
    bool flock;
  };
  for (const Case &c : {Case{"zoLockFile", false}, Case{"zoFlock", true}}) {
    // A new holder is started on each pass, each holding the lock for 100 ms.
    Child holder("hold_lock_for", "100|" + path);
    auto start = std::chrono::steady_clock::now();
    int32_t fd = -1;
    if (c.flock) {
      fd = ::open(path.c_str(), O_WRONLY);
      EXPECT_EQ(zoFlock(fd, ZO_LOCK_EX), 0) << c.name;
      // Releases before closing, so the next pass's holder finds the file free.
      zoFlock(fd, ZO_LOCK_UN);
      ::close(fd);
    } else {
      fd = zoLockFile(path.c_str(), 5);
      EXPECT_GE(fd, 0) << c.name;
      zoUnLockFile(fd);
    }
    double waited = seconds_since(start);
    // The 0.6 s bound is well under a one-second pause, so it fails if the waiter slept a whole
    // second between attempts.
    EXPECT_GT(waited, 0.05) << c.name;  // it did wait for the holder
    EXPECT_LT(waited, 0.6) << c.name;
    EXPECT_EQ(holder.exit_code(), 0) << c.name;
  }
}

TEST(LockFileSlow, WaitingLogWriterGivesUpAfterTenAttempts) {
  ScratchDir dir;
  std::string path = dir / "app.log";
  Child holder("hold_lock", path);
  int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
  auto start = std::chrono::steady_clock::now();
  errno = 0;
  // A blocking request against a holder that never lets go ends by itself; EDEADLOCK sets it apart
  // from the EACCES of a non-blocking refusal.
  EXPECT_EQ(zoFlock(writer, ZO_LOCK_EX), -1);
  EXPECT_EQ(errno, EDEADLOCK);
  double waited = seconds_since(start);
  EXPECT_GT(waited, 8.0);  // ten attempts, one second apart
  EXPECT_LT(waited, 20.0);
  ::close(writer);
}

}  // namespace
