#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "scratch.h"
#include "zudiri.h"

namespace {

using profile_test::fixture;
using profile_test::kEol;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::write_file;

const char kDefault[] = "<default>";

struct Lookup {
  const char *section;
  const char *key;
  const char *expected;  // kDefault when the default comes back
};

void PrintTo(const Lookup &l, std::ostream *os) { *os << "[" << l.section << "] " << l.key; }

// The same rules hold whether the file ends its lines with CR LF or LF.
class ProfileLookup : public testing::TestWithParam<std::tuple<const char *, Lookup>> {};

TEST_P(ProfileLookup, FindsWhatTheRulesSay) {
  auto [file, lookup] = GetParam();
  ZoProfile *profile = zoNewProfile(fixture(file).c_str());
  ASSERT_NE(profile, nullptr);
  const char *got = profile->GetString(profile, lookup.section, lookup.key, kDefault);
  if (lookup.expected == kDefault)
    EXPECT_EQ(got, kDefault);  // the very pointer, not a copy
  else
    EXPECT_STREQ(got, lookup.expected);
  zoFreeProfile(&profile);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileLookup,
    testing::Combine(
        testing::Values("rules.ini", "rules_lf.ini"),
        testing::Values(Lookup{"net", "port", "80"},            // keys and values trimmed
                        Lookup{"NET", "Port", "80"},            // ASCII case ignored
                        Lookup{"net", "host", "a=b=c"},         // the first '=' splits
                        Lookup{"net", ";k", "3"},               // a blank first: an entry
                        Lookup{"net", "k", kDefault},           // comments skipped
                        Lookup{"net", "empty", kDefault},       // 'k=' reads the default
                        Lookup{"net", "dup", "1"},              // the first duplicate wins
                        Lookup{"net", "", "novalue"},           // an empty key
                        Lookup{"net", "orphan", kDefault},      // before any header
                        Lookup{"net", "spaced", kDefault},      // '[ net ]' is another name
                        Lookup{" net ", "spaced", "yes"},       // names keep their blanks
                        Lookup{"a", "which", "first"},          // '[a]' and '[A]': first one
                        Lookup{"tail", "last", "no line end"},  // text after ']' ignored
                        Lookup{"missing", "port", kDefault}, Lookup{"net", "nope", kDefault})));

// A header without ']' names the section up to its line end, never with it.
TEST(Profile, HeaderWithoutBracketEndsAtTheLineEnd) {
  for (const char *file : {"rules.ini", "rules_lf.ini"}) {
    ZoProfile *profile = zoNewProfile(fixture(file).c_str());
    ASSERT_NE(profile, nullptr);
    EXPECT_STREQ(profile->GetString(profile, "open", "k", kDefault), "in open") << file;
    EXPECT_EQ(profile->GetString(profile, "open\r\n", "k", kDefault), kDefault);
    EXPECT_EQ(profile->GetString(profile, "open\n", "k", kDefault), kDefault);
    char buffer[256];
    EXPECT_STREQ(zoGetProfileStr(fixture(file).c_str(), "open", "k", buffer, kDefault), "in open");
    zoFreeProfile(&profile);
  }
}

TEST(Profile, CountsAndEntriesInFileOrder) {
  ZoProfile *profile = zoNewProfile(fixture("rules.ini").c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetKeyCount(profile, "net"), 7);  // 'empty=' counts
  EXPECT_EQ(profile->GetKeyCount(profile, "missing"), 0);
  ZoProfileEntry *empty = profile->GetKeyAt(profile, "net", 3);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->key, "empty");
  EXPECT_EQ(empty->value, nullptr);
  ZoProfileEntry *second = profile->GetKeyAt(profile, "net", 5);
  EXPECT_STREQ(second->key, "DUP");
  EXPECT_STREQ(second->value, "2");
  EXPECT_EQ(profile->GetKeyAt(profile, "net", 6)->key, nullptr);  // '=novalue'
  EXPECT_EQ(profile->GetKeyAt(profile, "net", 7), nullptr);
  EXPECT_EQ(profile->GetKeyAt(profile, "net", -1), nullptr);
  EXPECT_EQ(profile->GetKeyAt(profile, "missing", 0), nullptr);
  zoFreeProfile(&profile);
}

// Files saved by common Windows editors start with a UTF-8 byte-order mark:
// every reader sees the first header behind it, and rewrites keep it.
TEST(Profile, ByteOrderMarkIsSkippedAndKept) {
  ZoProfile *profile = zoNewProfile(fixture("bom.ini").c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_STREQ(profile->GetString(profile, "first", "hidden", kDefault), "1");
  EXPECT_STREQ(profile->GetString(profile, "second", "seen", kDefault), "2");
  zoFreeProfile(&profile);
  char buffer[256];
  EXPECT_STREQ(zoGetProfileStr(fixture("bom.ini").c_str(), "first", "hidden", buffer, "d"), "1");
  EXPECT_EQ(zoGetProfileLong(fixture("bom.ini").c_str(), "first", "hidden", 7), 1);

  const std::string bom = "\xEF\xBB\xBF";
  ScratchDir scratch;
  std::string saved = scratch.copy_in(profile_test::fixture("bom.ini"), "saved.ini");
  profile = zoNewProfile(saved.c_str());
  ASSERT_NE(profile, nullptr);
  ASSERT_EQ(profile->SetString(profile, "first", "hidden", "3"), 0);
  zoFreeProfile(&profile);
  EXPECT_EQ(read_file(saved), bom + "[first]\r\nhidden=3\r\n[second]\r\nseen=2\r\n");

  std::string edited = scratch.copy_in(profile_test::fixture("bom.ini"), "edited.ini");
  ASSERT_EQ(zoSetProfileStr(edited.c_str(), "first", "hidden", "4"), 0);
  EXPECT_EQ(read_file(edited), bom + "[first]\r\nhidden=4\r\n[second]\r\nseen=2\r\n");
  ASSERT_EQ(zoAddProfileStr(edited.c_str(), "x"), 0);
  ASSERT_EQ(zoDelProfileStr(edited.c_str(), "[second]"), 0);
  EXPECT_EQ(read_file(edited), bom + "[first]\r\nhidden=4\r\nseen=2\r\nx\r\n");
  // The mark alone, or a file of one header behind it.
  std::string bare = scratch.path("bare.ini");
  write_file(bare, bom);
  ASSERT_EQ(zoSetProfileStr(bare.c_str(), "s", "k", "v"), 0);
  EXPECT_EQ(read_file(bare), bom + "[s]" + kEol + "k=v" + kEol);
  EXPECT_EQ(zoAddProfileStr(bare.c_str(), "[S]"), -2);
}

// A line is read up to its first 255 bytes; the rest of it is no line of
// its own, so a long value cannot smuggle in a key or a section.
TEST(Profile, LongLineIsReadUpToItsFirstPiece) {
  ZoProfile *profile = zoNewProfile(fixture("long_line.ini").c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(std::string(profile->GetString(profile, "s", "long", "")), std::string(250, 'x'));
  EXPECT_EQ(profile->GetString(profile, "s", "tail", kDefault), kDefault);  // the rest of it
  EXPECT_EQ(profile->GetKeyCount(profile, "injected"), 0);
  EXPECT_STREQ(profile->GetString(profile, "s", "after2", kDefault), "2");
  EXPECT_STREQ(profile->GetString(profile, "s", "after", kDefault), "1");
  zoFreeProfile(&profile);
}

TEST(Profile, RefusedFiles) {
  ScratchDir scratch;
  EXPECT_EQ(zoNewProfile(scratch.path("missing.ini").c_str()), nullptr);
  EXPECT_EQ(zoNewProfile(nullptr), nullptr);
  EXPECT_EQ(zoNewProfile(""), nullptr);
  EXPECT_EQ(zoNewProfile(scratch.path().c_str()), nullptr);  // a directory
  // fileName holds 259 characters: a longer path is refused, not cut.
  std::string name = scratch.path() + "/";
  name += std::string(259 - name.size() - 4, 'p') + ".ini";
  ASSERT_EQ(name.size(), 259u);
  write_file(name, "[s]\r\nk=v\r\n");
  ZoProfile *fits = zoNewProfile(name.c_str());
  ASSERT_NE(fits, nullptr);
  EXPECT_STREQ(fits->fileName, name.c_str());
  zoFreeProfile(&fits);
  std::string longer = scratch.path() + "/" + std::string(260 - scratch.path().size() - 1, 'q');
  ASSERT_EQ(longer.size(), 260u);
  write_file(longer, "[s]\r\nk=v\r\n");
  EXPECT_EQ(zoNewProfile(longer.c_str()), nullptr);
}

TEST(Profile, EmptyFileHasNoSections) {
  ScratchDir scratch;
  std::string path = scratch.path("empty.ini");
  write_file(path, "");
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->sections->count, 0);
  EXPECT_EQ(profile->modified, 0);
  zoFreeProfile(&profile);
  EXPECT_EQ(profile, nullptr);
  zoFreeProfile(&profile);
  zoFreeProfile(nullptr);
}

TEST(Profile, CleanProfileIsNeverWritten) {
  ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("rules.ini"), "clean.ini");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  profile->GetString(profile, "net", "port", nullptr);
  zoFreeProfile(&profile);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not even replaced by a copy
  EXPECT_EQ(read_file(path), read_file(fixture("rules.ini")));
}

// Comments, blank lines, lines without '=', lines before the first header
// and the spelling of headers all stay: the set line changes, and the new
// section follows the last line.
TEST(Profile, ChangedProfileKeepsTheLinesItDidNotChange) {
  ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("rules.ini"), "saved.ini");
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->SetString(profile, "NET", "port", "8080"), 0);
  EXPECT_EQ(profile->SetString(profile, "new", "key", ""), 0);
  EXPECT_EQ(profile->modified, 1);
  zoFreeProfile(&profile);
  EXPECT_EQ(read_file(path), read_file(fixture("rules_saved.ini")));
  EXPECT_EQ(scratch.names().size(), 1u);  // no work file left behind
}

TEST(Profile, SetStringCases) {
  ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("two_sections.ini"), "p.ini");
  ZoProfile *profile = zoNewProfile(path.c_str());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->SetString(profile, "ONE", "A", "11"), 0);  // found ignoring case
  EXPECT_EQ(profile->SetString(profile, "two", "c", nullptr), 0);
  EXPECT_EQ(profile->GetString(profile, "two", "c", kDefault), kDefault);
  EXPECT_EQ(profile->GetKeyCount(profile, "two"), 2);
  EXPECT_EQ(profile->SetString(profile, "three", "d", "4"), 0);
  EXPECT_EQ(profile->SetString(profile, "", "e", "5"), 0);  // an unnamed section
  EXPECT_STREQ(profile->GetString(profile, "", "e", kDefault), "5");
  zoFreeProfile(&profile);
  EXPECT_EQ(read_file(path),
            "[one]\r\na=11\r\n\r\n[two]\r\nb=2\r\nc=\r\n\r\n[three]\r\nd=4\r\n[]\r\ne=5\r\n");
}

TEST(Profile, SetStringWithTheLentValue) {
  ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("two_sections.ini"), "p.ini");
  ZoProfile *profile = zoNewProfile(path.c_str());
  const char *lent = profile->GetString(profile, "one", "a", nullptr);
  ASSERT_STREQ(lent, "1");
  EXPECT_EQ(profile->SetString(profile, "one", "a", lent), 0);  // no read after release
  EXPECT_STREQ(profile->GetString(profile, "one", "a", nullptr), "1");
  ZoProfileEntry *entry = profile->GetKeyAt(profile, "two", 0);
  EXPECT_EQ(profile->SetString(profile, "two", entry->key, entry->value), 0);
  EXPECT_STREQ(profile->GetString(profile, "two", "b", nullptr), "2");
  zoFreeProfile(&profile);
  EXPECT_EQ(read_file(path), read_file(fixture("two_sections.ini")));
}

TEST(Profile, SavingKeepsPermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps no permission bits beyond read-only";
#endif
  ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("two_sections.ini"), "p.ini");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ZoProfile *profile = zoNewProfile(path.c_str());
  profile->SetString(profile, "one", "a", "2");
  zoFreeProfile(&profile);
  EXPECT_EQ(zudiri_test::permission_bits(path), 0640u);
  EXPECT_EQ(read_file(path), "[one]\r\na=2\r\n\r\n[two]\r\nb=2\r\n\r\n");
}

// Lines the object never held are not its to drop.
TEST(Profile, MarkedButUnchangedProfileLeavesTheFile) {
  ScratchDir scratch;
  std::string path = scratch.path("orphans.ini");
  write_file(path, "a=1\r\nb=2\r\n");
  ZoProfile *profile = zoNewProfile(path.c_str());
  profile->modified = 1;  // a caller's own mark, with nothing changed
  zoFreeProfile(&profile);
  EXPECT_EQ(read_file(path), "a=1\r\nb=2\r\n");
}

}  // namespace
