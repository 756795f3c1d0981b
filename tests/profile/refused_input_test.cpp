// What a profile refuses to write or to read: names and values that would
// not read back as given, and files that are not regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "scratch.h"
#include "zudiri.h"

namespace {

using zudiri_test::read_file;
using zudiri_test::ScratchDir;
#ifndef _WIN32
using profile_test::wait_for;
#endif
using zudiri_test::write_file;

// Every case starts from this content, and a refused write must leave it byte for byte; its only
// section is [app], which is why the later check can count keys in "admin".
const std::string kBefore = "[app]\r\nuser=alice\r\n";

// One set request, sent both through zoSetProfileStr and through the object's SetString; accepted
// says whether both must return 0 and read the value back, or return -1 with errno EINVAL.
struct WriteCase {
  const char *name;
  std::string section, key, value;
  bool accepted;
};

// Prints only the case name, so a failing row shows "line_300" rather than a 296-character value.
void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

class RefusedWrites : public testing::TestWithParam<WriteCase> {};

// The file functions and the object's SetString agree on what they take;
// a refusal changes nothing and says why.
TEST_P(RefusedWrites, FileFunctionsAndObjectAlike) {
  const WriteCase &c = GetParam();
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  // The file is written before each half, so the object's pass starts from kBefore even after an
  // accepted file-function write changed it.
  write_file(path, kBefore);
  // Cleared so that an EINVAL left over from an earlier call cannot satisfy the check below.
  errno = 0;
  int32_t result = zoSetProfileStr(path.c_str(), c.section.c_str(), c.key.c_str(), c.value.c_str());
  if (c.accepted) {
    EXPECT_EQ(result, 0);
    char buffer[256];
    // Reading back through the file function with an empty default shows that the value came back
    // exactly as given: not trimmed, not split and not cut.
    EXPECT_EQ(
        std::string(zoGetProfileStr(path.c_str(), c.section.c_str(), c.key.c_str(), buffer, "")),
        c.value);
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(read_file(path), kBefore);
  }

  // Restores kBefore, which the accepted branch has just rewritten.
  write_file(path, kBefore);
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  errno = 0;
  result = profile->SetString(profile, c.section.c_str(), c.key.c_str(), c.value.c_str());
  EXPECT_EQ(result, c.accepted ? 0 : -1);
  if (!c.accepted) {
    EXPECT_EQ(errno, EINVAL);
  }
  // A refusal leaves modified at 0, so zoFreeProfile has nothing to save; the file check below
  // relies on this.
  EXPECT_EQ(profile->modified, c.accepted ? 1 : 0);
  zoFreeProfile(&profile);
  if (!c.accepted) {
    EXPECT_EQ(read_file(path), kBefore);
    return;
  }
  // Reopening parses the saved file again, so the value is checked as read from disk rather than
  // from memory.
  profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(std::string(profile->GetString(profile, c.section.c_str(), c.key.c_str(), "")),
            c.value);
  // For accepted cases, this shows that the written value created no [admin] section when the file
  // was parsed again.
  EXPECT_EQ(profile->GetKeyCount(profile, "admin"), 0);
  zoFreeProfile(&profile);
}

// Line ends anywhere, a key starting with '=' inside it, ';', '#' or '[', and ']' in a section are
// refused; the same marks in other places are taken. Length example: a 100-character key, '=', a
// 152-character value and CR LF make 255 characters and are accepted, while 153 'v's make 256 and
// are refused. A header of '[', 251 's' characters, ']' and CR LF also makes 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWrites,
    testing::Values(
        WriteCase{"plain", "app", "role", "user", true},
        WriteCase{"value_crlf_injects", "app", "user", "bob\r\n[admin]\r\nrole=root", false},
        WriteCase{"value_lf", "app", "user", "bob\nrole=root", false},
        WriteCase{"value_cr", "app", "user", "bob\r", false},
        WriteCase{"key_lf", "app", "a\n[admin]", "1", false},
        WriteCase{"key_equals", "app", "a=b", "1", false},
        WriteCase{"key_semicolon", "app", ";k", "1", false},
        WriteCase{"key_hash", "app", "#k", "1", false},
        WriteCase{"key_bracket", "app", "[admin]", "1", false},
        WriteCase{"key_inner_marks", "app", "k;#[", "1", true},
        WriteCase{"section_lf", "app\n[admin", "k", "1", false},
        WriteCase{"section_cr", "app\r", "k", "1", false},
        WriteCase{"section_bracket", "a]b", "k", "1", false},
        WriteCase{"section_inner_bracket", "a[b", "k", "1", true},
        // A line with its CR LF fits 255 characters, a header too.
        WriteCase{"line_255", "app", std::string(100, 'k'), std::string(152, 'v'), true},
        WriteCase{"line_256", "app", std::string(100, 'k'), std::string(153, 'v'), false},
        WriteCase{"line_300", "app", "k", std::string(296, 'v'), false},
        WriteCase{"header_255", std::string(251, 's'), "k", "1", true},
        WriteCase{"header_256", std::string(252, 's'), "k", "1", false}));

// The numeric setter checks keys the same way, and a refused write to a path that does not exist
// creates no file.
TEST(RefusedWrites, NumbersAndMissingFilesToo) {
  ScratchDir scratch;
  std::string path = scratch.path("new.ini");
  errno = 0;
  EXPECT_EQ(zoSetProfileLong(path.c_str(), "s", "a=b", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s]", "k", "v"), -1);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "v\n"), -1);
  // The scratch directory is still empty, so each refusal came before any file was opened for
  // writing.
  EXPECT_EQ(scratch.names().size(), 0u);  // nothing created
}

#ifdef _WIN32
// A device is never read or written as a profile.
TEST(RefusedFiles, SpecialFilesAreNotRead) {
  // NUL is the Windows null device, not a regular file.
  const char *path = "NUL";
  errno = 0;
  EXPECT_EQ(zoNewProfile(path), nullptr);
  EXPECT_EQ(errno, EINVAL);
  char buffer[256];
  // Reading a device gives the caller's default, not an error.
  EXPECT_STREQ(zoGetProfileStr(path, "s", "k", buffer, "dflt"), "dflt");
  EXPECT_EQ(zoGetProfileLong(path, "s", "k", 7), 7);
  errno = 0;
  EXPECT_EQ(zoSetProfileStr(path, "s", "k", "v"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(zoAddProfileStr(path, "line"), -1);
  EXPECT_EQ(zoDelProfileStr(path, "line"), -1);
}
#else
// Readers open without waiting and read only regular files: a FIFO
// without a writer does not hang them and /dev/zero does not fill memory.
TEST(RefusedFiles, SpecialFilesAreNotRead) {
  // The calls run in a forked child, so a call that blocks on the FIFO or keeps reading /dev/zero
  // ends only the child, through the alarm, and the parent can still report it.
  ScratchDir scratch;
  std::string fifo = scratch.path("fifo.ini");
  // No process ever opens this FIFO for writing, so a blocking open for reading would wait
  // forever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(5);  // a hang ends the child by a signal
    int bad = 0;
    for (const std::string &path : {std::string("/dev/zero"), fifo}) {
      errno = 0;
      // Each check adds 1 to bad when it fails, so an exit status of 0 means every call behaved as
      // expected.
      bad += zoNewProfile(path.c_str()) != nullptr || errno != EINVAL;
      char buffer[256];
      bad += std::string(zoGetProfileStr(path.c_str(), "s", "k", buffer, "dflt")) != "dflt";
      bad += zoGetProfileLong(path.c_str(), "s", "k", 7) != 7;
      bad += zoSetProfileStr(path.c_str(), "s", "k", "v") != -1;
      bad += zoAddProfileStr(path.c_str(), "line") != -1;
      bad += zoDelProfileStr(path.c_str(), "line") != -1;
    }
    ::_exit(bad);
  }
  int status = wait_for(child);
  // An exit by signal, usually the alarm's SIGALRM, means one of the calls hung.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  // The path is still a FIFO, so no refused writer replaced it with a regular file.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

#endif

}  // namespace
