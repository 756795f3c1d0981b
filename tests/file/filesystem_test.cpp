/*
 * Tests the zudiri path helpers against real files in scratch directories. The helpers covered are
 * the status queries (existence, directory, size), removing and renaming with a retry count,
 * removing files by extension or all at once, removing a whole tree, and creating nested
 * directories. Each test makes its own ScratchDir. present finds entries without following links,
 * and path_of_length builds paths of an exact length so the tests can probe both sides of
 * kPathLimit. Several tests time their calls to show that hopeless errors end at once while
 * retried ones wait.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../support/path_limit.h"
#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::kPathLimit;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::seconds_since;

// symlink_status does not follow links, so a link counts as present even when its target is
// missing.
bool present(const std::string &path) {
  return fs::symlink_status(path).type() != fs::file_type::not_found;
}

// A path of exactly `length` bytes inside `dir` (made of short components).
std::string path_of_length(const ScratchDir &dir, size_t length) {
  // Example: with a 20-byte directory and length 30, "/abc" is appended while size + 5 < 30,
  // giving 24 and then 28. fill is 30 - 28 - 1 = 1, so "/z" brings the path to 30 bytes.
  std::string path = dir.path();
  while (path.size() + 5 < length) path += "/abc";
  size_t fill = length - path.size() - 1;
  path += '/';
  path.append(fill, 'z');
  return path;
}

// ---- tests of existence and size ----------------------------------------

struct StatusCase {
  const char *name;
  int32_t exists;
  int32_t is_dir;
  // -2 marks a case whose size is not checked.
  int32_t size;
};

// Lets gtest print a parameter as its case name.
void PrintTo(const StatusCase &c, std::ostream *out) { *out << c.name; }

class StatusQueries : public ::testing::TestWithParam<StatusCase> {};

// "dir" gives 0 from zoIsFileExist as well, so that call accepts any entry, while zoIsDirExist
// gives 0 only for a directory. Sizes are 5 and 0 for the files and -1 for a missing path.
TEST_P(StatusQueries, AnswerFromTheStatus) {
  ScratchDir dir;
  dir.write("file", "12345");
  dir.write("empty", "");
  dir.mkdir("dir");
  const StatusCase &c = GetParam();
  std::string path = dir / c.name;
  EXPECT_EQ(zoIsFileExist(path.c_str()), c.exists);
  EXPECT_EQ(zoIsDirExist(path.c_str()), c.is_dir);
  if (c.size != -2) {
    EXPECT_EQ(zoGetFileSize(path.c_str()), c.size);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatusQueries,
                         ::testing::Values(StatusCase{"file", 0, -1, 5},
                                           StatusCase{"empty", 0, -1, 0},
                                           StatusCase{"dir", 0, 0, -2},
                                           StatusCase{"missing", -1, -1, -1}));

// A null or empty path gives -1 from all three queries. A path of kPathLimit - 1 bytes is found,
// while one of kPathLimit bytes fails with ENAMETOOLONG.
TEST(StatusQueries, EmptyAndOverlongPaths) {
  ScratchDir dir;
  for (const char *path : {static_cast<const char *>(nullptr), ""}) {
    EXPECT_EQ(zoIsFileExist(path), -1);
    EXPECT_EQ(zoIsDirExist(path), -1);
    EXPECT_EQ(zoGetFileSize(path), -1);
  }
  std::string fits = path_of_length(dir, kPathLimit - 1);
  std::string too_long = path_of_length(dir, kPathLimit);
  // Folder by folder: std::filesystem gives up on paths near Linux's limit.
  for (size_t slash = fits.find('/', dir.path().size() + 1); slash != std::string::npos;
       slash = fits.find('/', slash + 1))
    fs::create_directory(fits.substr(0, slash));
  // Runs once every folder along fits has been made, so the file can be written at its full
  // length.
  std::ofstream(fits) << "x";
  EXPECT_EQ(zoIsFileExist(fits.c_str()), 0);
  errno = 0;
  EXPECT_EQ(zoIsFileExist(too_long.c_str()), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(StatusQueries, HugeFileSizeReadsAsLargestValue) {
  ScratchDir dir;
  std::string path = dir.write("sparse", "");
  std::error_code error;
  // 3 GiB is 3221225472 bytes, beyond INT32_MAX (2147483647), so the size is capped at INT32_MAX.
  fs::resize_file(path, 3LL << 30, error);  // sparse: costs no disk space
  if (error) GTEST_SKIP() << "cannot make a 3 GiB sparse file here";
  EXPECT_EQ(zoGetFileSize(path.c_str()), INT32_MAX);
}

// ---- zoRemoveFile and zoRenameFile --------------------------------------

TEST(RemoveFile, RemovesAndGivesUpAtOnceWhenHopeless) {
  // With the last argument 0 nothing is tried and the call returns -1; with 1 the file is removed.
  // A missing file and a directory both fail within a second even with 5 allowed.
  ScratchDir dir;
  std::string file = dir.write("f");
  std::string sub = dir.mkdir("sub");
  EXPECT_EQ(zoRemoveFile(file.c_str(), 0), -1);  // nothing tried
  EXPECT_TRUE(present(file));
  EXPECT_EQ(zoRemoveFile(file.c_str(), 1), 0);
  EXPECT_FALSE(present(file));
  auto start = std::chrono::steady_clock::now();
  errno = 0;
  EXPECT_EQ(zoRemoveFile(file.c_str(), 5), -1);  // missing
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(zoRemoveFile(sub.c_str(), 5), -1);  // a directory is no file
  EXPECT_TRUE(present(sub));
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_EQ(zoRemoveFile(nullptr, 5), -1);
  EXPECT_EQ(zoRemoveFile("", 5), -1);
}

// Rename follows the same pattern. A missing source and a target in a missing folder fail within a
// second. A null target is refused and leaves to in place.
TEST(RenameFile, RenamesAndRefusesHopelessRequests) {
  ScratchDir dir;
  std::string from = dir.write("from", "data"), to = dir / "to";
  EXPECT_EQ(zoRenameFile(from.c_str(), to.c_str(), 0), -1);  // nothing tried
  EXPECT_TRUE(present(from));
  EXPECT_EQ(zoRenameFile(from.c_str(), to.c_str(), 1), 0);
  EXPECT_EQ(read_file(to), "data");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zoRenameFile(from.c_str(), to.c_str(), 5), -1);  // source missing
  EXPECT_EQ(zoRenameFile(to.c_str(), (dir / "no/such/dir").c_str(), 5), -1);
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_EQ(zoRenameFile(to.c_str(), nullptr, 5), -1);
  EXPECT_TRUE(present(to));
}

// Moving a directory carries its contents along.
TEST(RenameFile, RenamesDirectories) {
  ScratchDir dir;
  dir.write("a/inside");
  EXPECT_EQ(zoRenameFile((dir / "a").c_str(), (dir / "b").c_str(), 1), 0);
  EXPECT_TRUE(present(dir / "b/inside"));
}

// An existing target is never replaced. With 1 the call keeps trying for more than 0.9 s, but
// under 5 s, before failing, and both files keep their content.
TEST(RenameFile, NeverReplacesAndGivesUpWhenTimeRunsOut) {
  ScratchDir dir;
  std::string from = dir.write("from", "new"), to = dir.write("to", "old");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zoRenameFile(from.c_str(), to.c_str(), 1), -1);
  double waited = seconds_since(start);
  EXPECT_GT(waited, 0.9);
  EXPECT_LT(waited, 5.0);
  EXPECT_EQ(read_file(from), "new");
  EXPECT_EQ(read_file(to), "old");
}

// Another thread removes the target after 500 ms. Rename with 3 succeeds after that, so an
// existing target is waited out rather than failing the call.
TEST(RenameFile, SucceedsOnceTheExistingTargetIsRemoved) {
  ScratchDir dir;
  std::string from = dir.write("from", "new"), to = dir.write("to", "old");
  std::thread remover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fs::remove(to);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zoRenameFile(from.c_str(), to.c_str(), 3), 0);
  remover.join();
  EXPECT_GT(seconds_since(start), 0.4);
  EXPECT_EQ(read_file(to), "new");
  EXPECT_FALSE(present(from));
}

// ---- zoRemoveFiles and zoRemoveDirectory --------------------------------

class RemoveFilesTree : public ::testing::Test {
 protected:
  // The names are chosen to differ from "log" in one way each: case (b.LOG), a later extension
  // (c.log.bak), no dot (log), nesting (sub/d.log).
  void SetUp() override {
    for (const char *name : {"a.log", "b.LOG", "c.log.bak", "log", "sub/d.log", "sub/deep/e"})
      dir_.write(std::string("t/") + name);
  }
  // With no name it gives the tree's root; otherwise it gives a path inside it.
  std::string t(const std::string &name = "") const {
    return name.empty() ? dir_ / "t" : dir_ / ("t/" + name);
  }
  ScratchDir dir_;
};

// Only a.log goes: the match is case-sensitive, on the last extension only, and at the top level
// only.
TEST_F(RemoveFilesTree, ExtensionPatternRemovesOnlyExactMatchesAtTopLevel) {
  EXPECT_EQ(zoRemoveFiles(t().c_str(), "log"), 0);
  EXPECT_FALSE(present(t("a.log")));
  for (const char *kept : {"b.LOG", "c.log.bak", "log", "sub/d.log"})
    EXPECT_TRUE(present(t(kept))) << kept;
}

// "*.log" is taken as a literal extension, so no file matches and nothing is removed.
TEST_F(RemoveFilesTree, GlobPatternMatchesNothing) {
  EXPECT_EQ(zoRemoveFiles(t().c_str(), "*.log"), 0);
  EXPECT_TRUE(present(t("a.log")));
}

// "*" removes files and subfolders alike, leaving t itself, empty.
TEST_F(RemoveFilesTree, StarEmptiesEverythingButTheDirectory) {
  EXPECT_EQ(zoRemoveFiles((t() + "/").c_str(), "*"), 0);
  EXPECT_TRUE(fs::is_directory(t()));
  EXPECT_TRUE(fs::is_empty(t()));
}

// A folder whose name matches makes the call fail at once, and the folder stays.
TEST_F(RemoveFilesTree, DirectoryMatchingTheExtensionFailsTheCall) {
  dir_.mkdir("t/x.log");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zoRemoveFiles(t().c_str(), "log"), -1);
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_TRUE(present(t("x.log")));
}

// The tree goes with everything in it, while its parent stays.
TEST_F(RemoveFilesTree, RemoveDirectoryTakesTheWholeTree) {
  EXPECT_EQ(zoRemoveDirectory((t() + "/").c_str()), 0);
  EXPECT_FALSE(present(t()));
  EXPECT_TRUE(fs::is_directory(dir_.path()));
}

// A missing directory has nothing to walk and gives 0. A null directory or pattern gives -1.
TEST(RemoveFiles, MissingDirectoryIsAnEmptyWalk) {
  ScratchDir dir;
  EXPECT_EQ(zoRemoveFiles((dir / "missing").c_str(), "*"), 0);
  EXPECT_EQ(zoRemoveFiles((dir / "missing").c_str(), "log"), 0);
  EXPECT_EQ(zoRemoveFiles(nullptr, "*"), -1);
  EXPECT_EQ(zoRemoveFiles(dir.path().c_str(), nullptr), -1);
}

// A missing path and a plain file are both refused, and the file keeps its content.
TEST(RemoveDirectory, RefusesMissingAndPlainFile) {
  ScratchDir dir;
  std::string file = dir.write("plain", "keep");
  EXPECT_EQ(zoRemoveDirectory((dir / "missing").c_str()), -1);
  EXPECT_EQ(zoRemoveDirectory(file.c_str()), -1);
  EXPECT_EQ(read_file(file), "keep");
  EXPECT_EQ(zoRemoveDirectory(nullptr), -1);
}

// Windows joins the entries' paths, which stay within its limit there; the
// Linux walk builds no paths.
TEST(RemoveFiles, EntryPathsBeyondTheLimit) {
  // The 250-byte folder plus "/long-enough-name" (17 bytes) makes a 267-byte entry path.
  ScratchDir dir;
  std::string deep = path_of_length(dir, 250);
  fs::create_directories(deep);
  std::ofstream(deep + "/long-enough-name") << "x";
#ifdef _WIN32
  EXPECT_EQ(zoRemoveFiles(deep.c_str(), "*"), -1);
  EXPECT_TRUE(present(deep + "/long-enough-name"));
#else
  EXPECT_EQ(zoRemoveFiles(deep.c_str(), "*"), 0);
  EXPECT_FALSE(present(deep + "/long-enough-name"));
#endif
}

// ---- zoCreateDirectory --------------------------------------------------

class CreateDirectory : public ::testing::Test {
 protected:
  // Relative cases resolve against the scratch directory. TearDown restores the old working
  // directory so later tests are unaffected.
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(old_); }
  fs::path old_;
  ScratchDir dir_;
};

// Backslashes and repeated separators act as one separator. On Linux "C:" is an ordinary folder
// name. Repeating "a/b" succeeds on folders that exist. Empty and null names give 0.
TEST_F(CreateDirectory, RelativeForms) {
  struct Case {
    const char *given;
    const char *made;
  } cases[] = {{"a/b", "a/b"},
#ifdef _WIN32
               {"x\\y\\", "x/y"},  // "C:\\x" is a drive's path here
#else
               {"C:\\x\\y\\", "C:/x/y"},
#endif
               {"m//n\\/o", "m/n/o"},
               {"a/b", "a/b"}};
  for (const auto &c : cases) {
    EXPECT_EQ(zoCreateDirectory(c.given), 0) << c.given;
    EXPECT_TRUE(fs::is_directory(dir_ / c.made)) << c.given;
  }
  EXPECT_EQ(zoCreateDirectory(""), 0);
  EXPECT_EQ(zoCreateDirectory(nullptr), 0);
}

TEST_F(CreateDirectory, AbsolutePathsWalkFromTheRoot) {
  // With the working directory at the root, the folders must appear at their absolute place. The
  // backslashed form must build the same tree.
  fs::current_path("/");
  std::string slashed = dir_ / "abs/one";
  EXPECT_EQ(zoCreateDirectory(slashed.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(slashed));
  std::string backslashed = dir_ / "abs/two";
  for (char &c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_EQ(zoCreateDirectory(backslashed.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "abs/two"));
}

// A plain file on the path fails the call and leaves "a" as it was. A kPathLimit-byte path fails
// with ENAMETOOLONG, while one byte shorter succeeds.
TEST_F(CreateDirectory, PlainFileOnThePathFails) {
  dir_.write("a/file");
  EXPECT_EQ(zoCreateDirectory("a/file/b"), -1);
  EXPECT_TRUE(fs::is_directory(dir_ / "a"));
  std::string too_long = path_of_length(dir_, kPathLimit);
  errno = 0;
  EXPECT_EQ(zoCreateDirectory(too_long.c_str()), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(zoCreateDirectory(path_of_length(dir_, kPathLimit - 1).c_str()), 0);
}

}  // namespace
