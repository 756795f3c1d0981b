/*
 * Tests the file-level profile functions: zoGetProfileStr and zoGetProfileLong look a value up by
 * section and key name, zoSetProfileStr and zoSetProfileLong rewrite or insert one key, and
 * zoAddProfileStr and zoDelProfileStr add or remove whole lines. Table-driven cases give the exact
 * bytes before a call and the exact bytes expected after it, covering CRLF and LF ends, missing
 * files, a missing final line end and names that are prefixes of others. Further tests check
 * limits on path, key, value and line lengths, that a refused call changes nothing, that rewrites
 * keep permission bits, and that no work file stays beside the profile.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "../support/path_limit.h"
#include "scratch.h"
#include "zudiri.h"

namespace {

using profile_test::fixture;
using profile_test::kEol;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::write_file;

// As `before` this marker means no file is written; as `after` it means no file may exist after
// the call.
constexpr const char *kMissing = "<missing>";

struct GetCase {
  const char *section;
  const char *key;
  const char *expected;  // nullptr: the default comes back
};

// Names a parameter by section and key in test output.
void PrintTo(const GetCase &c, std::ostream *os) { *os << "[" << c.section << "] " << c.key; }

// Each case runs against both fixture files, so the two must hold the same entries.
class ProfileFileGet : public testing::TestWithParam<std::tuple<const char *, GetCase>> {};

TEST_P(ProfileFileGet, ReadsWholeNames) {
  auto [file, c] = GetParam();
  // The buffer starts non-empty, so a return that equals the default proves the default was copied
  // in.
  char buffer[256] = "untouched";
  char *got = zoGetProfileStr(fixture(file).c_str(), c.section, c.key, buffer, "dflt");
  EXPECT_EQ(got, buffer);
  EXPECT_STREQ(buffer, c.expected != nullptr ? c.expected : "dflt");
}

// NET and PORT show that lookups ignore case; the "k" case shows that an empty value comes back as
// "", not as the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileGet,
    testing::Combine(testing::Values("file_get.ini", "file_get_lf.ini"),
                     testing::Values(GetCase{"net", "port", "80"},  // not portal, not [network]
                                     GetCase{"NET", "PORT", "80"}, GetCase{"network", "port", "99"},
                                     GetCase{"net", "portal", "1"}, GetCase{"net", "k", ""},
                                     GetCase{"net", "hidden", nullptr},
                                     GetCase{"net", ";hidden", nullptr},
                                     GetCase{"stop", "timeout", nullptr},   // no '=' ends it
                                     GetCase{"net", "onlylater", nullptr},  // section ended
                                     GetCase{"net", "second", nullptr},     // first section only
                                     GetCase{"net", "top", nullptr},
                                     GetCase{"last", "tail", "end"},  // no line end
                                     GetCase{"missing", "port", nullptr})));

TEST(ProfileFile, GetDefaultsAndNumbers) {
  ScratchDir scratch;
  std::string missing = scratch.path("missing.ini");
  char buffer[256] = "before";
  // With no file and a nullptr default, the buffer keeps its old text and is still returned.
  EXPECT_STREQ(zoGetProfileStr(missing.c_str(), "s", "k", buffer, nullptr), "before");
  EXPECT_STREQ(zoGetProfileStr(missing.c_str(), "s", "k", buffer, "d"), "d");
  std::string path = fixture("file_get.ini");
  EXPECT_STREQ(zoGetProfileStr(path.c_str(), "net", "k", buffer, "d"), "");
  EXPECT_EQ(zoGetProfileLong(path.c_str(), "net", "num", 7), -42);
  // An empty value reads as 0, not as the default; only a key or file that is missing gives the
  // default.
  EXPECT_EQ(zoGetProfileLong(path.c_str(), "net", "k", 7), 0);
  EXPECT_EQ(zoGetProfileLong(path.c_str(), "net", "big", 7), INT32_MAX);
  EXPECT_EQ(zoGetProfileLong(path.c_str(), "stop", "timeout", 7), 7);
  EXPECT_EQ(zoGetProfileLong(missing.c_str(), "s", "k", 7), 7);
}

struct SetCase {
  const char *name;
  std::string before;  // kMissing: no file
  const char *section;
  const char *key;
  std::string after;
};

void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }

class ProfileFileSet : public testing::TestWithParam<SetCase> {};

TEST_P(ProfileFileSet, RewritesAsExpected) {
  const SetCase &c = GetParam();
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  // With no file written, the set must create the profile itself.
  if (c.before != kMissing) write_file(path, c.before);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), c.section, c.key, "v"), 0);
  EXPECT_EQ(read_file(path), c.after);
  char buffer[256];
  EXPECT_STREQ(zoGetProfileStr(path.c_str(), c.section, c.key, buffer, "dflt"), "v");
  EXPECT_EQ(scratch.names().size(), 1u);  // the work file is gone
}

// A 300-byte line, used to show that long unrelated lines are copied through whole.
const std::string kLong(300, 'x');

// When a file is created, kEol ends each line; otherwise a new line ends like the file's own (LF
// in "replace"). A missing final end is added before anything is appended. A new section gets a
// blank line before it only when the file already ended with a line end. A bare "k" line counts as
// the key, keys before any header are not in a section, and only the first [s] is changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileSet,
    testing::Values(
        SetCase{"missing", kMissing, "s", "k", "[s]" + kEol + "k=v" + kEol},
        SetCase{"empty", "", "s", "k", "[s]" + kEol + "k=v" + kEol},
        SetCase{"replace", "[s]\nK = old \nother=1\n", "s", "k", "[s]\nk=v\nother=1\n"},
        SetCase{"new_section", "[a]\r\nx=1\r\n", "s", "k", "[a]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n"},
        SetCase{"new_section_no_eol", "[a]\r\nx=1", "s", "k", "[a]\r\nx=1\r\n[s]\r\nk=v\r\n"},
        SetCase{"new_key_last_no_eol", "[s]\r\nx=1", "s", "k", "[s]\r\nx=1\r\nk=v\r\n"},
        SetCase{"new_key_middle", "[s]\r\nx=1\r\n\r\n[t]\r\ny=2\r\n", "S", "k",
                "[s]\r\nx=1\r\nk=v\r\n\r\n[t]\r\ny=2\r\n"},
        SetCase{"prefixes", "[network]\r\nport=1\r\n[net]\r\nportal=1\r\n", "net", "port",
                "[network]\r\nport=1\r\n[net]\r\nportal=1\r\nport=v\r\n"},
        SetCase{"bare_key", "[s]\r\nk\r\nk=1\r\n", "s", "k", "[s]\r\nk=v\r\nk=1\r\n"},
        SetCase{"others_kept", "; c\r\n[s]\n#x\nk=1\n", "s", "k", "; c\r\n[s]\n#x\nk=v\n"},
        SetCase{"duplicate_section", "[s]\r\na=1\r\n[s]\r\nk=1\r\n", "s", "k",
                "[s]\r\na=1\r\nk=v\r\n[s]\r\nk=1\r\n"},
        SetCase{"before_header", "k=0\r\n[s]\r\nk=1\r\n", "s", "k", "k=0\r\n[s]\r\nk=v\r\n"},
        SetCase{"long_line", "[s]\r\n" + kLong + "\r\nk=1\r\n", "s", "k",
                "[s]\r\n" + kLong + "\r\nk=v\r\n"}));

// A result of 0 is success and -2 is a line already present (add) or not found (delete).
struct LineCase {
  const char *name;
  bool add;
  std::string before;
  const char *text;
  int32_t result;
  std::string after;  // kMissing: no file
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class ProfileFileLines : public testing::TestWithParam<LineCase> {};

TEST_P(ProfileFileLines, AddsAndDeletesWholeLines) {
  const LineCase &c = GetParam();
  ScratchDir scratch;
  std::string path = scratch.path("lines.txt");
  if (c.before != kMissing) write_file(path, c.before);
  // The text goes through "%s", so any '%' in it is not read as a format.
  int32_t result = c.add ? zoAddProfileStr(path.c_str(), "%s", c.text)
                         : zoDelProfileStr(path.c_str(), "%s", c.text);
  EXPECT_EQ(result, c.result);
  if (c.after == kMissing)
    EXPECT_EQ(scratch.names().size(), 0u);
  else
    EXPECT_EQ(read_file(path), c.after);
}

// Add compares whole lines ignoring case, and a line that is present, even the empty one, gives
// -2. Delete removes only the first matching line, and a missing file stays missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileLines,
    testing::Values(LineCase{"add_missing", true, kMissing, "line", 0, "line" + kEol},
                    LineCase{"add_present_any_case", true, "Alpha\r\nbeta\n", "ALPHA", -2,
                             "Alpha\r\nbeta\n"},
                    LineCase{"add_no_eol", true, "a", "b", 0, "a" + kEol + "b" + kEol},
                    LineCase{"add_keeps_bytes", true, "a\nb\n", "c", 0, "a\nb\nc\n"},
                    LineCase{"add_crlf", true, "a\r\nb", "c", 0, "a\r\nb\r\nc\r\n"},
                    LineCase{"add_empty_present", true, "a\r\n\r\nb\r\n", "", -2, "a\r\n\r\nb\r\n"},
                    LineCase{"add_empty_absent", true, "a\r\n", "", 0, "a\r\n\r\n"},
                    LineCase{"del_first_of_two", false, "a\r\nb\r\na\r\n", "A", 0, "b\r\na\r\n"},
                    LineCase{"del_absent", false, "a\nb", "c", -2, "a\nb"},  // left alone
                    LineCase{"del_last_no_eol", false, "a\r\nb", "b", 0, "a\r\n"},
                    LineCase{"del_missing", false, kMissing, "a", -2, kMissing},
                    LineCase{"del_long_line_kept", false, kLong + "\nx\n", "x", 0, kLong + "\n"}));

TEST(ProfileFile, DeleteInMissingDirectoryIsNotFound) {
  ScratchDir scratch;
  std::string path = scratch.path("no-such-dir/lines.txt");
  // A missing directory is "not found" for delete but a failure (-1) for add, which cannot create
  // the file there.
  EXPECT_EQ(zoDelProfileStr(path.c_str(), "%s", "a"), -2);
  EXPECT_EQ(zoAddProfileStr(path.c_str(), "%s", "a"), -1);  // cannot be created
  EXPECT_EQ(scratch.names().size(), 0u);
}

TEST(ProfileFile, AddTwiceAppendsOnce) {
  ScratchDir scratch;
  std::string path = scratch.path("list.txt");
  EXPECT_EQ(zoAddProfileStr(path.c_str(), "%s=%d", "x", 5), 0);
  // Differs only in case, so it counts as a duplicate.
  EXPECT_EQ(zoAddProfileStr(path.c_str(), "%s=%d", "X", 5), -2);
  EXPECT_EQ(read_file(path), "x=5" + kEol);
  EXPECT_EQ(zoDelProfileStr(path.c_str(), "x=%d", 5), 0);
  // Deleting the only line leaves an empty file in place.
  EXPECT_EQ(read_file(path), "");
}

// Values written by the file functions must read back the same through the profile object,
// including a key added to the last section, which had no final line end, and INT32_MIN written as
// "-2147483648".
TEST(ProfileFile, SetLongAndRoundTripThroughTheObject) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n\r\n[c]\r\nz=3");
  EXPECT_EQ(zoSetProfileLong(path.c_str(), "a", "n", -7), 0);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "b", "y", "two"), 0);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "B", "w", "new in b"), 0);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "c", "last", "1"), 0);
  EXPECT_EQ(zoSetProfileLong(path.c_str(), "d", "min", INT32_MIN), 0);
  EXPECT_EQ(zoGetProfileLong(path.c_str(), "a", "n", 0), -7);
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_STREQ(profile->GetString(profile, "a", "n", ""), "-7");
  EXPECT_STREQ(profile->GetString(profile, "a", "x", ""), "1");
  EXPECT_STREQ(profile->GetString(profile, "b", "y", ""), "two");
  EXPECT_STREQ(profile->GetString(profile, "b", "w", ""), "new in b");
  EXPECT_STREQ(profile->GetString(profile, "c", "z", ""), "3");
  EXPECT_STREQ(profile->GetString(profile, "c", "last", ""), "1");
  EXPECT_STREQ(profile->GetString(profile, "d", "min", ""), "-2147483648");
  zoFreeProfile(&profile);
}

// The rewriting functions take paths below the system's limit; on Windows
// they keep within the 251 bytes callers have kept to there.
#ifdef _WIN32
constexpr size_t kLongestRewritten = 251;
#else
// The longest path the rewriting functions accept; one byte more must be refused.
constexpr size_t kLongestRewritten = zudiri_test::kPathLimit - 1;
#endif

// A path of `length` bytes below `base` whose last component is short: the
// folders it needs are made.
std::string path_of_length(const std::string &base, size_t length, char fill) {
  std::string folder = base;
  while (folder.size() + 1 + 200 + 1 + 16 < length) folder += "/" + std::string(200, 'd');
  std::filesystem::create_directories(folder);
  return folder + "/" + std::string(length - folder.size() - 1, fill);
}

// Counts the entries in the path's folder, to show that a refused call leaves neither a profile
// nor a work file there.
size_t entries_beside(const std::string &path) {
  auto folder = std::filesystem::path(path).parent_path();
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator()));
}

TEST(ProfileFile, LimitsAreRefusedAndChangeNothing) {
  ScratchDir scratch;
  // `fits` is the same path one byte shorter, in the same folder, so only the length differs.
  std::string too_long = path_of_length(scratch.path(), kLongestRewritten + 1, 'p');
  std::string fits = too_long.substr(0, too_long.size() - 1);
  EXPECT_EQ(zoSetProfileStr(fits.c_str(), "s", "k", "v"), 0);
  errno = 0;
  EXPECT_EQ(zoSetProfileStr(too_long.c_str(), "s", "k", "v"), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(zoDelProfileStr(too_long.c_str(), "x"), -1);
  EXPECT_EQ(entries_beside(fits), 1u);

  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\r\nk=1\r\n");
  // Key and value both total 252 bytes in the pairs that are accepted: 126 plus 126, and 241 plus
  // the 11 characters of INT32_MIN. One byte more (127, or 242) is refused.
  std::string key(126, 'k');
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", key.c_str(), std::string(126, 'v').c_str()), 0);
  std::string after = read_file(path);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", key.c_str(), std::string(127, 'v').c_str()), -1);
  EXPECT_EQ(zoSetProfileLong(path.c_str(), "s", std::string(242, 'k').c_str(), INT32_MIN), -1);
  EXPECT_EQ(read_file(path), after);
  EXPECT_EQ(zoSetProfileLong(path.c_str(), "s", std::string(241, 'k').c_str(), INT32_MIN), 0);
  after = read_file(path);
  // Lines of 256 bytes are refused by add and by delete, and a section name of 252 bytes is
  // refused by set.
  EXPECT_EQ(zoAddProfileStr(path.c_str(), "%s", std::string(256, 'a').c_str()), -1);
  EXPECT_EQ(zoDelProfileStr(path.c_str(), "%s", std::string(256, 'a').c_str()), -1);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), std::string(252, 's').c_str(), "k", "v"), -1);
  EXPECT_EQ(read_file(path), after);
  // The two entries are p.ini and the limit-length profile, or the folder holding it.
  EXPECT_EQ(scratch.names().size(), 2u);
}

TEST(ProfileFile, RewriteKeepsPermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps no permission bits beyond read-only";
#endif
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\r\nk=1\r\n");
  // Mode 0604 is unlikely to match the default creation mode, so a rewrite that made a new file
  // without copying the mode would show up here.
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), 0);
  EXPECT_EQ(zoDelProfileStr(path.c_str(), "k=2"), 0);
  EXPECT_EQ(zoAddProfileStr(path.c_str(), "k=3"), 0);
  EXPECT_EQ(zudiri_test::permission_bits(path), 0604u);
  // The delete and the add treat the sectioned profile as plain lines: "k=2" is removed and "k=3"
  // is appended at the end.
  EXPECT_EQ(read_file(path), "[s]\r\nk=3\r\n");
}

// The rewrite's work file has a name of its own: a user's "<profile>.bak"
// is no leftover to replace.
TEST(ProfileFile, UserBakFileSurvives) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, "[s]\r\nk=1\r\n");
  write_file(path + ".bak", "the user's own backup");
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), 0);
  EXPECT_EQ(zoAddProfileStr(path.c_str(), "x=1"), 0);
  EXPECT_EQ(zoDelProfileStr(path.c_str(), "x=1"), 0);
  EXPECT_EQ(read_file(path), "[s]\r\nk=2\r\n");
  EXPECT_EQ(read_file(path + ".bak"), "the user's own backup");
  // Only the profile and the user's backup remain, so the work file had a different name.
  EXPECT_EQ(scratch.names().size(), 2u);
}

TEST(ProfileFile, DeletingAnAbsentLineLeavesTheFileAlone) {
  ScratchDir scratch;
  std::string path = scratch.path("lines.txt");
  write_file(path, "a\nb\r\nc");
  // An unchanged inode shows that the file was left in place rather than rewritten.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  errno = 0;
  EXPECT_EQ(zoDelProfileStr(path.c_str(), "%s", "d"), -2);
  // Only a non-zero errno is required on "not found", not any particular value.
  EXPECT_NE(errno, 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(path), "a\nb\r\nc");
}

}  // namespace
