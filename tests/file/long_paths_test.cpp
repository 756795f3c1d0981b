// Paths of about 300 bytes, past Windows' 260: Linux takes them like any
// other, Windows refuses them (ENAMETOOLONG) before its calls would. The
// functions that fill a record field or a caller's buffer of 260 bytes keep
// that limit everywhere; their own tests show it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;

// One row per library function: `call` runs it inside the long folder, and `done` then checks on
// disk that the effect really took place. Rows whose result is fully checked by `call` return true
// from `done`.
struct LongPathCase {
  const char *name;
  // Makes the call on the folder `dir` (and `nearby`, a short path to a file
  // holding "12345"): 0 when it did what was asked.
  int32_t (*call)(const std::string &dir, const std::string &nearby);
  // What is there afterwards.
  bool (*done)(const std::string &dir);
};

// Makes GoogleTest print a failing row by its name rather than by the bytes of the struct.
void PrintTo(const LongPathCase &c, std::ostream *out) { *out << c.name; }

// symlink_status keeps a dangling link counted as present, since the link itself is checked and
// not what it points to.
bool present(const std::string &path) { return fs::exists(fs::symlink_status(path)); }

// Gives back what zoGetProfileStr returns for key "k" of section "s" as a string, so a row can
// compare it directly with "v" or "w".
std::string profile_value(const std::string &path) {
  char buffer[256];
  return zoGetProfileStr(path.c_str(), "s", "k", buffer, "");
}

// The calls rely on the files the non-Windows branch makes first: "file" holding "12345", "p.ini"
// with k=v and n=7 in section s, and "tree/sub/file". The names "lock", "list", "copy", "moved",
// "renamed" and "a/b" must be created by the call itself.
const LongPathCase kCases[] = {
    {"IsFileExist",
     [](const std::string &d, const std::string &) { return zoIsFileExist((d + "/file").c_str()); },
     [](const std::string &) { return true; }},
    {"IsDirExist",
     [](const std::string &d, const std::string &) { return zoIsDirExist(d.c_str()); },
     [](const std::string &) { return true; }},
    {"GetFileSize",
     [](const std::string &d, const std::string &) {
       // The fixture wrote five bytes, so any other size counts as a failure.
       return zoGetFileSize((d + "/file").c_str()) == 5 ? 0 : -1;
     },
     [](const std::string &) { return true; }},
    {"RenameFile",
     [](const std::string &d, const std::string &) {
       // The refusals test shows that 0 as the third argument is refused, so 1 is passed here.
       return zoRenameFile((d + "/file").c_str(), (d + "/renamed").c_str(), 1);
     },
     [](const std::string &d) { return read_file(d + "/renamed") == "12345"; }},
    {"RemoveFile",
     [](const std::string &d, const std::string &) {
       return zoRemoveFile((d + "/file").c_str(), 1);
     },
     [](const std::string &d) { return !present(d + "/file"); }},
    {"CreateDirectory",
     [](const std::string &d, const std::string &) {
       // Only the long folder exists beforehand, so the call must also make the intermediate "a".
       return zoCreateDirectory((d + "/a/b").c_str());
     },
     [](const std::string &d) { return fs::is_directory(d + "/a/b"); }},
    {"RemoveDirectory",
     [](const std::string &d, const std::string &) {
       // "tree" holds a subfolder with a file, so the call has to remove a tree that is not empty.
       return zoRemoveDirectory((d + "/tree").c_str());
     },
     [](const std::string &d) { return !present(d + "/tree"); }},
    {"RemoveFiles",
     [](const std::string &d, const std::string &) {
       // `done` wants "tree" empty, so the "*" pattern must also take out the "sub" folder, not
       // only plain files.
       return zoRemoveFiles((d + "/tree").c_str(), "*");
     },
     [](const std::string &d) { return fs::is_empty(d + "/tree"); }},
    {"LockFile",
     [](const std::string &d, const std::string &) {
       // Takes the lock with a single attempt and releases it at once; the lock file has to remain
       // afterwards.
       int32_t descriptor = zoLockFile((d + "/lock").c_str(), 1);
       if (descriptor < 0) return -1;
       return zoUnLockFile(descriptor);
     },
     [](const std::string &d) { return present(d + "/lock"); }},
    {"CopyFile",
     [](const std::string &d, const std::string &nearby) {
       // Only the destination is long here; the source is the short "nearby" file outside the long
       // folder.
       return zoCopyFile(nearby.c_str(), (d + "/copy").c_str(), 0);
     },
     [](const std::string &d) { return read_file(d + "/copy") == "12345"; }},
    {"CopyFileFromALongSource",
     [](const std::string &d, const std::string &) {
       return zoCopyFile((d + "/file").c_str(), (d + "/copy").c_str(), 0);
     },
     [](const std::string &d) {
       // Both paths are long; the source must survive, unlike in MoveFile.
       return read_file(d + "/copy") == "12345" && present(d + "/file");
     }},
    {"MoveFile",
     [](const std::string &d, const std::string &) {
       return zoMoveFile((d + "/file").c_str(), (d + "/moved").c_str());
     },
     [](const std::string &d) {
       return read_file(d + "/moved") == "12345" && !present(d + "/file");
     }},
    {"GetProfileStr",
     [](const std::string &d, const std::string &) {
       return profile_value(d + "/p.ini") == "v" ? 0 : -1;
     },
     [](const std::string &) { return true; }},
    {"GetProfileLong",
     [](const std::string &d, const std::string &) {
       // -1 is the default, so 7 can only come from the file.
       return zoGetProfileLong((d + "/p.ini").c_str(), "s", "n", -1) == 7 ? 0 : -1;
     },
     [](const std::string &) { return true; }},
    {"SetProfileStr",
     [](const std::string &d, const std::string &) {
       return zoSetProfileStr((d + "/p.ini").c_str(), "s", "k", "w");
     },
     [](const std::string &d) { return profile_value(d + "/p.ini") == "w"; }},
    {"SetProfileLong",
     [](const std::string &d, const std::string &) {
       return zoSetProfileLong((d + "/p.ini").c_str(), "s", "n", 8);
     },
     [](const std::string &d) {
       return zoGetProfileLong((d + "/p.ini").c_str(), "s", "n", -1) == 8;
     }},
    {"AddProfileStr",
     [](const std::string &d, const std::string &) {
       // "list" does not exist beforehand, so the call must create it; `done` only looks at the
       // first line.
       return zoAddProfileStr((d + "/list").c_str(), "%s", "line");
     },
     [](const std::string &d) { return read_file(d + "/list").starts_with("line"); }},
    {"DelProfileStr",
     [](const std::string &d, const std::string &) {
       // Once the "n=7" line is gone, GetProfileLong falls back to its default of -1.
       return zoDelProfileStr((d + "/p.ini").c_str(), "%s", "n=7");
     },
     [](const std::string &d) {
       return zoGetProfileLong((d + "/p.ini").c_str(), "s", "n", -1) == -1;
     }},
};

class LongPaths : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(LongPaths, AreTheSystemsToRefuse) {
  const LongPathCase &c = GetParam();
  ScratchDir scratch;
  std::string dir = scratch.path();
  while (dir.size() < 290) dir += "/" + std::string(40, 'l');
  // Checks the premise: with the shortest name appended, every path used below is longer than
  // ZO_MAX_PATH.
  ASSERT_GT(dir.size() + std::strlen("/renamed"), static_cast<size_t>(ZO_MAX_PATH));
#ifdef _WIN32
  // On Windows nothing is created on disk. The call must fail and set errno to ENAMETOOLONG, even
  // though the files it names do not exist.
  errno = 0;
  EXPECT_NE(c.call(dir, scratch / "nearby"), 0);
  EXPECT_EQ(errno, ENAMETOOLONG);
#else
  // create_directories makes every long level and tree/sub in one call.
  fs::create_directories(dir + "/tree/sub");
  // Cuts the scratch root and its slash off the front, leaving the path relative to the root.
  scratch.write(dir.substr(scratch.path().size() + 1) + "/tree/sub/file");
  scratch.write(dir.substr(scratch.path().size() + 1) + "/file", "12345");
  scratch.write(dir.substr(scratch.path().size() + 1) + "/p.ini", "[s]\nk=v\nn=7\n");
  errno = 0;
  // errno is cleared first so the strerror text on a failure belongs to this call.
  EXPECT_EQ(c.call(dir, scratch.write("nearby", "12345")), 0) << std::strerror(errno);
  EXPECT_TRUE(c.done(dir));
#endif
}

// Each test is named after its row, for example
// EachFunction/LongPaths.AreTheSystemsToRefuse/RenameFile.
INSTANTIATE_TEST_SUITE_P(EachFunction, LongPaths, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
