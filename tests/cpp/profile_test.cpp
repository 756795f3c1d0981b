// Profiles from C++: the owner loads and writes back (when told to, saying
// whether it could, and when it ends), removes and makes what the file
// functions cannot, and a value that is absent reads differently from one
// that is empty, in memory and on disk.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Tests that only read use this shared fixture; the tests that change a profile work on their own
// file in a scratch directory.
const std::string kWalk = ZUDIRI_TEST_DATA "/cpp/walk.ini";

// Each row gives the expected text and the expected number together, so the same row checks both
// get and get_long.
struct Lookup {
  const char *section;
  const char *key;
  std::optional<std::string> text;  // nothing: absent
  std::optional<long> number;       // nothing: refused
  // 0 both for a number that parsed and for an absent key; EINVAL when the text is not a whole
  // decimal; ERANGE when it does not fit in a long.
  int number_errno;                 // why it was refused
};

// The two "missing" rows and the empty row expect nullopt with errno left at 0, which tells an
// absent value apart from one that is present but cannot be parsed. "99999999999999999999" has 20
// digits, past the largest long, hence ERANGE.
const Lookup kLookups[] = {
    {"net", "host", "example.org", std::nullopt, EINVAL},
    {"NET", "Port", "8080", 8080, 0},  // names ignore letter case
    {"net", "empty", "", std::nullopt, EINVAL},
    {"net", "retries", "three", std::nullopt, EINVAL},
    {"net", "huge", "99999999999999999999", std::nullopt, ERANGE},
    {"net", "signed", "-42", -42, 0},
    {"paths", "logs", "/var/log", std::nullopt, EINVAL},
    {"net", "missing", std::nullopt, std::nullopt, 0},
    {"missing", "port", std::nullopt, std::nullopt, 0},
    {"", "", std::nullopt, std::nullopt, 0},
};

// PrintTo lets gtest show a failing row as "[section] key" rather than as raw bytes.
void PrintTo(const Lookup &c, std::ostream *out) { *out << '[' << c.section << "] " << c.key; }

// Builds names such as "6_paths_logs". gtest allows only letters, digits and '_' in test names, so
// every other character becomes '_'. The index prefix keeps names unique: the last row, whose
// section and key are empty, becomes "9__".
std::string LookupName(const testing::TestParamInfo<Lookup> &info) {
  std::string name = std::to_string(info.index) + "_" + info.param.section + "_" + info.param.key;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class CppProfileLookup : public testing::TestWithParam<Lookup> {};

TEST_P(CppProfileLookup, InMemory) {
  const Lookup &c = GetParam();
  zudiri::Profile profile(kWalk);
  ASSERT_TRUE(profile);
  std::optional<std::string_view> value = profile.get(c.section, c.key);
  // Comparing as optional<string> keeps nullopt (absent) distinct from "" (empty).
  EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.text);
  // errno is cleared first because success and absence both expect 0, and a value left over from
  // an earlier call would break that check.
  errno = 0;
  EXPECT_EQ(profile.get_long(c.section, c.key), c.number);
  EXPECT_EQ(errno, c.number_errno);
}

TEST_P(CppProfileLookup, OnDisk) {
  const Lookup &c = GetParam();
  // The free functions read the file on each call and must agree row by row with the loaded
  // profile.
  EXPECT_EQ(zudiri::get_profile(kWalk, c.section, c.key), c.text);
  errno = 0;
  EXPECT_EQ(zudiri::get_profile_long(kWalk, c.section, c.key), c.number);
  EXPECT_EQ(errno, c.number_errno);
}

INSTANTIATE_TEST_SUITE_P(Values, CppProfileLookup, testing::ValuesIn(kLookups), LookupName);

// Only an optional sign followed by digits is a number. Trailing letters, an empty value, a lone
// or doubled sign, a hex prefix and a leading blank all give nullopt.
TEST(CppProfile, NumbersAreWholeDecimals) {
  const std::pair<std::string_view, std::optional<long>> cases[] = {
      {"0", 0},
      {"+7", 7},
      {"-7", -7},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {" 1", std::nullopt},
  };
  zudiri_test::ScratchDir dir;
  // The file starts with an empty [s], and each case overwrites n in memory, so each lookup sees
  // only its own text.
  zudiri::Profile profile(dir.write("n.ini", "[s]\r\n"));
  ASSERT_TRUE(profile);
  for (const auto &[text, number] : cases) {
    profile.set("s", "n", text);
    EXPECT_EQ(profile.get_long("s", "n"), number) << text;
  }
}

TEST(CppProfile, FileValuesAbsentOrEmpty) {
  zudiri_test::ScratchDir dir;
  EXPECT_EQ(zudiri::get_profile(dir / "missing.ini", "net", "port"), std::nullopt);
  // "v = x " reads as "x", so blanks around key and value are trimmed. "flag" has no '=', so it
  // has no value, while "k=" has an empty one.
  std::string path = dir.write("app.ini", "[net]\r\nflag\r\nk=\r\nv = x \r\n");
  EXPECT_EQ(zudiri::get_profile(path, "net", "flag"), std::nullopt);  // a line without '='
  EXPECT_EQ(zudiri::get_profile(path, "net", "k"), "");
  EXPECT_EQ(zudiri::get_profile(path, "net", "v"), "x");
}

TEST(CppProfile, LoadsAndSaysWhetherItDid) {
  zudiri_test::ScratchDir dir;
  EXPECT_FALSE(zudiri::Profile(dir / "missing.ini"));
  std::error_code ec;
  // The error_code form reports the reason, here ENOENT.
  zudiri::Profile missing(dir / "missing.ini", ec);
  EXPECT_FALSE(missing);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  // A profile that failed to load still answers queries, always with nothing.
  EXPECT_EQ(missing.get("net", "port"), std::nullopt);
  EXPECT_TRUE(missing.sections().empty());
  zudiri::Profile loaded(kWalk, ec);
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(ec);
  ASSERT_NE(loaded.native(), nullptr);
  // native() exposes the C object. Its slots take the object itself as the first argument, and ""
  // is passed as the third argument.
  EXPECT_STREQ(loaded.native()->GetString(loaded.native(), "net", "host", ""), "example.org");
}

TEST(CppProfile, WritesBackOnceWhenItEnds) {
  zudiri_test::ScratchDir dir;
  std::string path = dir.write("app.ini", "; kept while unchanged\r\n[net]\r\nport=80\r\n");
  { zudiri::Profile unchanged(path); }
  EXPECT_EQ(zudiri_test::read_file(path), "; kept while unchanged\r\n[net]\r\nport=80\r\n");
  zudiri::Profile outer;
  {
    zudiri::Profile profile(path);
    ASSERT_TRUE(profile);
    profile.set("net", "port", "81");
    EXPECT_EQ(profile.get("net", "port"), "81");
    // Move assignment hands the pending change to outer, so profile's end writes nothing.
    outer = std::move(profile);
    EXPECT_FALSE(profile);  // NOLINT(bugprone-use-after-move): moved-from is empty
  }
  EXPECT_EQ(zudiri::get_profile(path, "net", "port"), "80");  // not yet: outer holds it
  // reset is where outer writes its change, and the comment line survives the rewrite.
  outer.reset();
  EXPECT_EQ(zudiri_test::read_file(path), "; kept while unchanged\r\n[net]\r\nport=81\r\n");
}

TEST(CppProfile, SetEmptyReadsEmptyNotAbsent) {
  zudiri_test::ScratchDir dir;
  zudiri::Profile profile(dir.write("app.ini", "[net]\r\nport=80\r\n"));
  ASSERT_TRUE(profile);
  // Setting "" stores an empty value; it does not remove the key.
  profile.set("net", "port", "");
  EXPECT_EQ(profile.get("net", "port"), "");
  // Setting a key in a section the file lacks makes that section.
  profile.set("other", "key", "");
  EXPECT_EQ(profile.get("other", "key"), "");
  EXPECT_EQ(profile.get("other", "nokey"), std::nullopt);
}

TEST(CppProfile, TakesFilesystemPaths) {
  zudiri_test::ScratchDir dir;
  const fs::path path = dir.root() / "app.ini";
  // set_profile writes a file that did not exist before this line.
  ASSERT_TRUE(zudiri::set_profile(path, "net", "port", "80"));
  EXPECT_EQ(zudiri::get_profile(path, "net", "port"), "80");
  EXPECT_EQ(zudiri::get_profile_long(path, "net", "port"), 80);
  std::error_code ec;
  {
    zudiri::Profile profile(path, ec);
    ASSERT_TRUE(profile) << ec.message();
    profile.set("net", "port", "81");
  }
  // The temporary Profile reads back what the scoped profile wrote when it ended.
  EXPECT_EQ(zudiri::Profile(path).get_string("net", "port"), "81");
  EXPECT_TRUE(zudiri::open_profile(fs::directory_entry(path)));
  // A path holding a NUL is refused, not cut short at it.
  zudiri::Profile cut(fs::path(path.string() + "\0x"s), ec);
  EXPECT_FALSE(cut);
  EXPECT_EQ(ec, std::errc::invalid_argument);
}

// A copy of a value outlives the changes that end the view of it.
TEST(CppProfile, CopiedValuesOutliveChanges) {
  zudiri_test::ScratchDir dir;
  zudiri::Profile profile(dir.write("app.ini", "[net]\r\nport=80\r\nempty=\r\n"));
  ASSERT_TRUE(profile);
  // Section and key are matched regardless of case, as in the lookup table.
  std::optional<std::string> port = profile.get_string("NET", "Port");
  profile.set("net", "port", std::string(200, 'x'));
  EXPECT_EQ(port, "80");
  EXPECT_EQ(profile.get_string("net", "port"), std::string(200, 'x'));
  EXPECT_EQ(profile.get_string("net", "empty"), "");
  EXPECT_EQ(profile.get_string("net", "missing"), std::nullopt);
  EXPECT_EQ(profile.get_string("missing", "port"), std::nullopt);
  // A default-made profile holds nothing, so every get_string gives nullopt.
  EXPECT_EQ(zudiri::Profile().get_string("net", "port"), std::nullopt);
}

// What the library refuses to write, and the reason the message gives: the
// line it would make could not be read back as written. Those with a reason
// of nullptr are written.
struct Unwritable {
  const char *name;
  std::string section, key, value;
  // The text expected right after "zudiri::Profile::set: " in the exception message.
  const char *reason;
};

// The length limits come from the 255-byte line. A key line is key, '=', value and CRLF, so key
// plus value may total 252: 1+300 = 301 is 49 over, and 1+251 = 252 fits. A section line is '[',
// name, ']' and CRLF, so the name may be 251 bytes. ';', '#' and '[' are refused only as a key's
// first byte, and inside a section name only ']' is.
const Unwritable kUnwritable[] = {
    {"NulInValue", "s", "k", "a\0b"s, "value holds a NUL byte"},
    {"NulInKey", "s", "k\0"s, "v", "key holds a NUL byte"},
    {"NulInSection", "s\0"s, "k", "v", "section name holds a NUL byte"},
    {"LineFeedInValue", "s", "k", "a\nb", "value holds a line break"},
    {"CarriageReturnInKey", "s", "k\r", "v", "key holds a line break"},
    {"LineFeedInSection", "a\nb", "k", "v", "section name holds a line break"},
    {"BracketInSection", "a]b", "k", "v", "section name holds ']'"},
    {"EqualsInKey", "s", "a=b", "v", "key holds '='"},
    {"SemicolonFirstInKey", "s", ";k", "v", "key starts with ';'"},
    {"HashFirstInKey", "s", "#k", "v", "key starts with '#'"},
    {"BracketFirstInKey", "s", "[k", "v", "key starts with '['"},
    {"LongValue", "s", "k", std::string(300, 'v'),
     "key and value are 301 bytes long, 49 over the 252 that fit in a 255-byte line"},
    {"LongSection", std::string(252, 's'), "k", "v",
     "section name is 252 bytes long, 1 over the 251 that fit in a 255-byte line"},
    {"LongestValue", "s", "k", std::string(251, 'v'), nullptr},
    {"LongestSection", std::string(251, 's'), "k", "v", nullptr},
    {"SemicolonInsideKey", "s", "k;#[", "v=;#[]", nullptr},
    {"BracketOpenInSection", "[s", "k", "v", nullptr},
};

class CppProfileUnwritable : public testing::TestWithParam<Unwritable> {};

TEST_P(CppProfileUnwritable, SaysWhatIsWrong) {
  const Unwritable &c = GetParam();
  zudiri_test::ScratchDir dir;
  // The file holds one key, so the final check can show that a refused set left nothing to write
  // back.
  std::string path = dir.write("app.ini", "[s]\r\nk=1\r\n");
  {
    zudiri::Profile profile(path);
    ASSERT_TRUE(profile);
    std::error_code ec;
    // The error_code form refuses without throwing.
    profile.set(c.section, c.key, c.value, ec);
    if (c.reason == nullptr) {
      EXPECT_FALSE(ec) << ec.message();
      EXPECT_EQ(profile.get_string(c.section, c.key), c.value);
      // Returning inside the block still ends profile, which writes the accepted value; the file
      // check at the bottom is skipped for these rows.
      return;
    }
    EXPECT_EQ(ec, std::errc::invalid_argument);
    try {
      profile.set(c.section, c.key, c.value);
      ADD_FAILURE() << "no exception";
    } catch (const std::system_error &e) {
      EXPECT_EQ(e.code(), std::errc::invalid_argument);
      std::string what = e.what();
      // rfind(..., 0) finds the text only at position 0, so this checks that the message starts
      // with the prefix and reason.
      EXPECT_EQ(what.rfind(std::string("zudiri::Profile::set: ") + c.reason, 0), 0u) << what;
    }
    // The file functions refuse the same.
    EXPECT_FALSE(zudiri::set_profile(path, c.section, c.key, c.value));
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(zudiri_test::read_file(path), "[s]\r\nk=1\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CppProfileUnwritable, testing::ValuesIn(kUnwritable),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CppProfile, SaveWritesNowAndKeepsTheProfile) {
  zudiri_test::ScratchDir dir;
  std::string path = dir.write("app.ini", "; kept\r\n[net]\r\nport=80\r\n");
  zudiri::Profile profile(path);
  ASSERT_TRUE(profile);
  // ec starts out holding an error, which proves that save clears it when there is nothing to
  // write.
  std::error_code ec = std::make_error_code(std::errc::io_error);
  profile.save(ec);  // nothing to write
  EXPECT_FALSE(ec);
  profile.set("net", "port", "81");
  profile.save(ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(zudiri_test::read_file(path), "; kept\r\n[net]\r\nport=81\r\n");
  // Loaded again: another writer's change since is in it, and survives.
  ASSERT_TRUE(zudiri::set_profile(path, "net", "host", "db"));
  profile.set("net", "port", "82");
  profile.save();
  EXPECT_EQ(profile.get_string("net", "host"), "db");
  // save loads the file again, so host appears in the profile, and the new port is written in its
  // old place while host stays after it.
  EXPECT_EQ(zudiri_test::read_file(path), "; kept\r\n[net]\r\nport=82\r\nhost=db\r\n");
  ASSERT_TRUE(zudiri::set_profile(path, "net", "host", "other"));
  // Nothing changed since the last save, so reset writes nothing and the other writer's "other"
  // survives.
  profile.reset();  // unchanged since the save: writes nothing
  EXPECT_EQ(zudiri::get_profile(path, "net", "host"), "other");
  profile.save(ec);
  // After reset the profile holds nothing: the error_code form reports EBADF, and the throwing
  // form throws system_error.
  EXPECT_EQ(ec, std::errc::bad_file_descriptor);
  EXPECT_THROW(profile.save(), std::system_error);
}

// A change made through the C slots that no line can carry fails the save;
// the changes made through the members stay for the next one.
TEST(CppProfile, FailedSaveKeepsTheChangesForAnother) {
  zudiri_test::ScratchDir dir;
  std::string path = dir.write(
      "app.ini", "[net]\r\nport=80\r\nhost=a\r\ngone=1\r\n[old]\r\nk=v\r\n[NET]\r\nx=1\r\n");
  const std::string before = zudiri_test::read_file(path);
  zudiri::Profile profile(path);
  ASSERT_TRUE(profile);
  profile.set("net", "port", "81");
  // Two sets on one key leave only the last value, 82.
  profile.set("net", "port", "82");
  profile.remove("net", "gone");
  // remove_everywhere also takes x from the [NET] section, which differs only in case.
  profile.remove_everywhere("net", "x");
  profile.remove_section("old");
  profile.set("new", "k", "1");
  // Index 1 in [net] is host, with port at 0. Its value is then replaced through the C object with
  // text holding CRLF, which set would refuse.
  ZoProfileEntry *host = profile->GetKeyAt(profile.get(), "net", 1);
  ASSERT_NE(host, nullptr);
  // The old value is freed before the pointer is overwritten, so it is not leaked.
  zoFreeString(&host->value);
  host->value = zoStringDup("a\r\n[evil]");
  std::error_code ec;
  profile.save(ec);
  EXPECT_EQ(ec, std::errc::invalid_argument);
  // One line that cannot be written keeps the whole file unchanged.
  EXPECT_EQ(zudiri_test::read_file(path), before);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile.get_string("net", "port"), "82");
  // The profile is loaded again and the member changes are applied once more; the change made
  // through the C slot is not among them, so host reads "a".
  EXPECT_EQ(profile.get_string("net", "host"), "a");  // loaded again without it
  EXPECT_EQ(profile.get_string("net", "gone"), std::nullopt);
  EXPECT_EQ(profile.get_string("old", "k"), std::nullopt);
  EXPECT_EQ(profile.get_string("new", "k"), "1");
  profile.save(ec);
  EXPECT_FALSE(ec) << ec.message();
  // [NET] keeps its header after losing x, [old] is gone, and [new] is added at the end.
  EXPECT_EQ(zudiri_test::read_file(path),
            "[net]\r\nport=82\r\nhost=a\r\n[NET]\r\n[new]\r\nk=1\r\n");
}

TEST(CppProfile, FailedSaveThrowsWithThePath) {
  zudiri_test::ScratchDir dir;
  std::string path = dir.write("sub/app.ini", "[net]\r\nport=80\r\n");
  zudiri::Profile profile(path);
  ASSERT_TRUE(profile);
  profile.set("net", "port", "81");
  // Removing the directory makes the write fail with ENOENT.
  fs::remove_all(dir / "sub");
  try {
    profile.save();
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error &e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << e.what();
    EXPECT_EQ(e.path1(), path);
  }
  EXPECT_FALSE(profile);  // the file could not be loaded again either
}

// Ending cannot report: errno is all a failed write-back leaves.
TEST(CppProfile, EndingLeavesAFailedWriteBackInErrno) {
  zudiri_test::ScratchDir dir;
  std::string path = dir.write("app.ini", "[net]\r\nport=80\r\n");
  int error = 0;
  {
    zudiri::Profile profile(path);
    ASSERT_TRUE(profile);
    profile.set("net", "port", "81");
    // Index 0 in [net] is port. Its key becomes "p=q", which no line can carry, so the write at
    // the end must fail.
    ZoProfileEntry *port = profile->GetKeyAt(profile.get(), "net", 0);
    zoFreeString(&port->key);
    port->key = zoStringDup("p=q");
    errno = 0;
    // reset is where the write-back happens. errno is read right after it because later calls may
    // change errno.
    profile.reset();
    error = errno;
  }
  EXPECT_EQ(error, EINVAL);
  EXPECT_EQ(zudiri_test::read_file(path), "[net]\r\nport=80\r\n");
}

#ifndef _WIN32
// As a user who may read the file but not write in its directory, the
// save says so, and the change stays in the profile.
TEST(CppProfile, SaveReportsAReadOnlyDirectory) {
  zudiri_test::ScratchDir dir;
  std::string path = dir.write("ro/app.ini", "[net]\r\nport=80\r\n");
  // The scratch root gets others_exec so the unprivileged child can reach ro.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  // No one may write in ro, so no new file can be made there, while the file itself stays readable
  // to others.
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  // The child alone changes its user. Each failed step exits with its own code from 10 to 15,
  // because gtest checks made in the child would not reach this process.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // root writes anywhere: be nobody.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(10);
    zudiri::Profile profile(path);
    if (!profile) ::_exit(11);
    profile.set("net", "port", "81");
    std::error_code ec;
    profile.save(ec);
    if (ec != std::errc::permission_denied) ::_exit(12);
    if (profile.get_string("net", "port") != "81") ::_exit(13);
    try {
      profile.save();
      ::_exit(14);
    } catch (const fs::filesystem_error &e) {
      if (e.code() != std::errc::permission_denied || e.path1() != path) ::_exit(15);
    }
    ::_exit(0);
  }
  int status = 0;
  // waitpid is retried while a signal interrupts it.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Gives the owner write permission on ro again; deleting the files inside it during cleanup
  // needs that.
  fs::permissions(dir / "ro", fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child's saves failed, and _exit skipped its destructors, so no write-back at the end
  // touched the file either.
  EXPECT_EQ(zudiri_test::read_file(path), "[net]\r\nport=80\r\n");
}
#endif

// Making a profile that is not there, or loading the one that is.
struct Creation {
  const char *name;
  // Builds the path inside the test's own scratch directory.
  std::function<std::string(const zudiri_test::ScratchDir &)> path;  // made ready
  std::errc error;                                                   // std::errc() when it loads
  std::string content;                                               // of the file afterwards
  // When set, the expected error is whatever loading the same path reports, rather than a fixed
  // code.
  bool as_load = false;  // fails as loading the path does, whatever that says
};

const Creation kCreations[] = {
    {"Missing", [](auto &d) { return d / "new.ini"; }, std::errc(), ""},
    {"There", [](auto &d) { return d.write("app.ini", "[net]\r\nport=80\r\n"); }, std::errc(),
     "[net]\r\nport=80\r\n"},
    {"InMissingDirectory", [](auto &d) { return d / "none/new.ini"; },
     std::errc::no_such_file_or_directory, ""},
    {"ADirectory", [](auto &d) { return d.mkdir("d.ini"); }, std::errc(), "", true},
    {"EmptyPath", [](auto &) { return std::string(); }, std::errc::invalid_argument, ""},
    {"PathWithNul", [](auto &d) { return d / "new.ini\0x"s; }, std::errc::invalid_argument, ""},
};

class CppProfileCreation : public testing::TestWithParam<Creation> {};

TEST_P(CppProfileCreation, MakesOrLoads) {
  const Creation &c = GetParam();
  zudiri_test::ScratchDir dir;
  const std::string path = c.path(dir);
  std::error_code ec;
  zudiri::Profile profile = zudiri::Profile::create(path, ec);
  // Failure rows compare create's error with loading the same path, expect the throwing form to
  // throw, and check that no new.ini appeared, including from the path cut at its NUL.
  if (c.error != std::errc() || c.as_load) {
    std::error_code load;
    zudiri::Profile loaded(path, load);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(ec, c.as_load ? load : std::make_error_code(c.error)) << ec.message();
    EXPECT_TRUE(ec);
    EXPECT_FALSE(profile);
    EXPECT_THROW(zudiri::Profile::create(path), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(dir / "new.ini"));
    return;
  }
  ASSERT_TRUE(profile) << ec.message();
  EXPECT_FALSE(ec);
  // Missing: create makes an empty file at once. There: the existing content is left as it was.
  EXPECT_EQ(zudiri_test::read_file(path), c.content);
  profile.set("db", "user", "me");
  // reset writes the change into the file that create made or loaded.
  profile.reset();
  EXPECT_EQ(zudiri::get_profile(path, "db", "user"), "me");
}

INSTANTIATE_TEST_SUITE_P(Cases, CppProfileCreation, testing::ValuesIn(kCreations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CppProfile, CreateThrowsWithThePathAndWhy) {
  zudiri_test::ScratchDir dir;
  const fs::path path = dir.root() / "none" / "new.ini";
  try {
    zudiri::Profile::create(path);
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error &e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(e.path1(), path);
  }
  try {
    zudiri::Profile::create(dir.root() / "a\0b"s);
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error &e) {
    // The message carries the reason, here the NUL inside the path.
    EXPECT_NE(std::string(e.what()).find("path holds a NUL byte"), std::string::npos) << e.what();
  }
  // On a new path in an existing directory, create gives a profile that tests true.
  EXPECT_TRUE(zudiri::Profile::create(dir.root() / "made.ini"));
}

// Removals reach the file through the object's save: only their lines go,
// and what another writer changed meanwhile (a key added to [db]) stays.
struct Removal {
  const char *name;
  std::function<bool(zudiri::Profile &)> remove;
  bool removed;
  std::string content;
};

// [net] holds both port and PORT, and [NET] differs from [net] only in case, so the rows can show
// how far each removal reaches. kNet, kDb and kNetAgain are the expected pieces, with kDb already
// holding the pass line the other writer adds.
const std::string kRemovable =
    "; top\r\n[net]\r\nhost = a\r\nport=80\r\n; note\r\nPORT=81\r\n\r\n[db]\r\nuser=x\r\n"
    "[NET]\r\nport=99\r\n";
const std::string kNet = "; top\r\n[net]\r\nhost = a\r\nport=80\r\n; note\r\nPORT=81\r\n\r\n";
const std::string kDb = "[db]\r\nuser=x\r\npass=secret\r\n";
const std::string kNetAgain = "[NET]\r\nport=99\r\n";

// Every row is listed as name, removal, whether it should report true, and the file text expected
// afterwards.
const Removal kRemovals[] = {
    {"KeyEveryTimeInItsFirstSection", [](auto &p) { return p.remove("Net", "port"); }, true,
     "; top\r\n[net]\r\nhost = a\r\n; note\r\n\r\n" + kDb + kNetAgain},
    {"KeyInEverySectionOfItsName", [](auto &p) { return p.remove_everywhere("Net", "port"); }, true,
     "; top\r\n[net]\r\nhost = a\r\n; note\r\n\r\n" + kDb + "[NET]\r\n"},
    {"MissingKeyEverywhere", [](auto &p) { return p.remove_everywhere("net", "none"); }, false,
     kNet + kDb + kNetAgain},
    {"LastKeyLeavesTheSection", [](auto &p) { return p.remove("db", "USER"); }, true,
     kNet + "[db]\r\npass=secret\r\n" + kNetAgain},
    {"SectionEveryTime", [](auto &p) { return p.remove_section("net"); }, true, "; top\r\n" + kDb},
    {"MissingKey", [](auto &p) { return p.remove("net", "none"); }, false, kNet + kDb + kNetAgain},
    {"KeyOfMissingSection", [](auto &p) { return p.remove("none", "port"); }, false,
     kNet + kDb + kNetAgain},
    {"MissingSection", [](auto &p) { return p.remove_section("none"); }, false,
     kNet + kDb + kNetAgain},
    // Whatever address the heap gives the new entry or section, the old
    // line goes and the new one is added.
    {"KeyThenSetAgain",
     [](auto &p) {
       bool removed = p.remove("db", "user");
       // The re-set key is written as a new line at the end of [db], after the other writer's
       // pass.
       p.set("db", "user", "y");
       return removed;
     },
     true, kNet + "[db]\r\npass=secret\r\nuser=y\r\n" + kNetAgain},
    {"SectionThenSetAgain",
     [](auto &p) {
       bool removed = p.remove_section("db");
       // The re-made section is added at the end of the file.
       p.set("db", "user", "y");
       return removed;
     },
     true, kNet + kNetAgain + "[db]\r\nuser=y\r\n"},
};

class CppProfileRemoval : public testing::TestWithParam<Removal> {};

TEST_P(CppProfileRemoval, OnlyItsLinesGo) {
  const Removal &c = GetParam();
  zudiri_test::ScratchDir dir;
  std::string path = dir.write("app.ini", kRemovable);
  {
    zudiri::Profile profile(path);
    ASSERT_TRUE(profile);
    EXPECT_EQ(c.remove(profile), c.removed);
    // Another writer adds pass while the profile is open; the profile's end must keep it while
    // writing its own removal.
    ASSERT_TRUE(zudiri::set_profile(path, "db", "pass", "secret"));
  }
  EXPECT_EQ(zudiri_test::read_file(path), c.content);
}

INSTANTIATE_TEST_SUITE_P(Cases, CppProfileRemoval, testing::ValuesIn(kRemovals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CppProfile, RemovalRefusesNulAndAnEmptyProfile) {
  zudiri_test::ScratchDir dir;
  zudiri::Profile profile(dir.write("app.ini", "[net]\r\nport=80\r\n"));
  std::error_code ec;
  // Each NUL kept by the ""s literal makes the removal refuse with EINVAL instead of matching a
  // shorter name.
  EXPECT_FALSE(profile.remove("net", "port\0"s, ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_FALSE(profile.remove_section("net\0"s, ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_FALSE(profile.remove_everywhere("net\0"s, "port", ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  try {
    profile.remove("net", "port\0"s);
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error &e) {
    EXPECT_NE(std::string(e.what()).find("key holds a NUL byte"), std::string::npos) << e.what();
  }
  EXPECT_EQ(profile.get_string("net", "port"), "80");
  zudiri::Profile none;
  EXPECT_FALSE(none.remove("net", "port", ec));
  // An empty profile refuses removals with EBADF.
  EXPECT_EQ(ec, std::errc::bad_file_descriptor);
  EXPECT_THROW(none.remove_section("net"), std::system_error);
}

}  // namespace
