// Saving a profile object changes only the lines of what the object itself
// changed, in the file as it is at that moment: every other byte stays,
// and what other writers did meanwhile survives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "profile/object_changes.h"
#include "profile/rewrite.h"
#include "scratch.h"
#include "zudiri.h"

namespace {

using namespace std::string_literals;
using profile_test::fixture;
using profile_test::free_entry;
using profile_test::new_entry;
using zudiri::profile::EntryChange;
using zudiri::profile::LoadedName;
using zudiri::profile::ObjectChanges;
using zudiri::profile::SectionChange;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;
using zudiri_test::write_file;

// ---- the edit itself, without files ----------------------------------------

EntryChange set(std::string_view key, std::string_view value, size_t ordinal = 0) {
  // The ordinal picks which occurrence of a duplicated key is meant; 0 is the first.
  return {EntryChange::Kind::kSet, {key, ordinal}, value};
}
EntryChange drop(std::string_view key, size_t ordinal = 0) {
  // A removal carries no value.
  return {EntryChange::Kind::kRemove, {key, ordinal}, {}};
}
SectionChange keep(std::string_view name, std::vector<EntryChange> entries,
                   std::vector<LoadedName> order = {}, size_t ordinal = 0) {
  // Keeps a loaded section and edits its entries; a non-empty order lists the section's loaded
  // entries in their new sequence.
  return {SectionChange::Kind::kKeep, {name, ordinal}, std::move(entries), std::move(order)};
}
SectionChange made(std::string_view name, std::vector<EntryChange> entries = {}) {
  // A section that did not exist at load time, so its ordinal is always 0.
  return {SectionChange::Kind::kAdd, {name, 0}, std::move(entries), {}};
}
SectionChange removed(std::string_view name, size_t ordinal = 0) {
  return {SectionChange::Kind::kRemove, {name, ordinal}, {}, {}};
}

ObjectChanges changes(std::vector<SectionChange> sections, std::vector<LoadedName> order = {}) {
  // Section edits, plus an optional new sequence for the loaded sections.
  return {std::move(sections), std::move(order)};
}

struct EditCase {
  const char *name;
  std::string current;
  ObjectChanges changes;
  std::string expected;
};

void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

const std::string kLong = "note " + std::string(300, 'n');  // past what a read takes
// The '=' sits at index 301, past what one read takes, so this line is not parsed as an entry.
const std::string kLateEquals = "k" + std::string(300, ' ') + "=1";
// A line whose second read piece would look like a header.
const std::string kFakeHeader = std::string(255, 'c') + "[fake]";

// In DuplicatesAreTakenByTheirPlace, set("k","20",1) names the second k of the first [a], the
// "K=2" line, since keys match ignoring case. removed("a",1) names the second [a], whose k=3 line
// goes with it, while [A], the third, stays. In ReorderedEntriesTakeTheirOwnPlaces, z, x and y
// move into the slots where x, y and z stood, while "theirs" and the comments keep their lines.
const EditCase kEditCases[] = {
    {"NothingChangedKeepsEveryByte",
     "\xEF\xBB\xBF; top\r\nx=1\r\n[a]\r\n  k = 1  \r\n" + kLong + "\r\nn=a\0b\n\r\n#end"s,
     {},
     "\xEF\xBB\xBF; top\r\nx=1\r\n[a]\r\n  k = 1  \r\n" + kLong + "\r\nn=a\0b\n\r\n#end"s},
    {"SetLineKeepsTheFileSpellingOfItsKey", "; c\r\n[Net]\r\n  Port = 80  \r\nhost = h\r\n",
     changes({keep("net", {set("port", "8080")})}), "; c\r\n[Net]\r\nPort=8080\r\nhost = h\r\n"},
    {"LineFeedFileGetsLineFeeds", "[a]\nk=1\n\n[b]\nj=2\n",
     changes({keep("a", {set("k", "2"), set("n", "3")}), made("c", {set("m", "4")})}),
     "[a]\nk=2\nn=3\n\n[b]\nj=2\n[c]\nm=4\n"},
    {"NewKeyFollowsTheSectionsLastEntryLine", "[a]\r\nx=1\r\n; about b\r\n\r\n[b]\r\ny=2\r\n",
     changes({keep("a", {set("z", "3"), set("w", "4")})}),
     "[a]\r\nx=1\r\nz=3\r\nw=4\r\n; about b\r\n\r\n[b]\r\ny=2\r\n"},
    {"NewKeyOfASectionWithoutEntriesFollowsItsHeader", "[a]\r\n; nothing yet\r\n[b]\r\n",
     changes({keep("A", {set("k", "v")})}), "[a]\r\nk=v\r\n; nothing yet\r\n[b]\r\n"},
    {"NewSectionGoesLastAndEndsTheLastLine", "[a]\r\nk=1",
     changes({made("b", {set("j", "2"), set("", "")}), made("empty")}),
     "[a]\r\nk=1\r\n[b]\r\nj=2\r\n=\r\n[empty]\r\n"},
    {"RemovedEntryTakesOnlyItsLine", "[a]\r\nx=1\r\n; why y\r\ny=2\r\nz=3",
     changes({keep("a", {drop("y"), drop("z")})}), "[a]\r\nx=1\r\n; why y\r\n"},
    {"RemovedSectionTakesEveryLineToTheNextHeader",
     "top\r\n[a]\r\nx=1\r\n" + kFakeHeader + "\r\n; c\r\n\r\n[b]\r\ny=2\r\n",
     changes({removed("a")}), "top\r\n[b]\r\ny=2\r\n"},
    // The first line's '=' lies past what a read takes: it is no entry.
    {"LongLineIsMatchedByItsStartAndReplacedWhole",
     "[a]\r\n" + kLateEquals + "\r\nlong=" + std::string(400, 'x') + "\r\n" + kLong + "\r\n",
     changes({keep("a", {set("long", "short"), set("k", "3")})}),
     "[a]\r\n" + kLateEquals + "\r\nlong=short\r\nk=3\r\n" + kLong + "\r\n"},
    {"ByteOrderMarkStaysFirst", "\xEF\xBB\xBF[a]\r\nx=1\r\n[b]\r\ny=2\r\n", changes({removed("a")}),
     "\xEF\xBB\xBF[b]\r\ny=2\r\n"},
    {"HeadersMatchWholeNamesIgnoringAsciiCase",
     "[network]\r\nk=0\r\n[ net ]\r\nk=1\r\n[NET]\r\nk=2\r\n",
     changes({keep("net", {set("K", "9")})}),
     "[network]\r\nk=0\r\n[ net ]\r\nk=1\r\n[NET]\r\nk=9\r\n"},
    {"CommentsAreNoEntries", "[a]\r\n;k=1\r\n#k=2\r\nk=3\r\n",
     changes({keep("a", {set("k", "4")})}), "[a]\r\n;k=1\r\n#k=2\r\nk=4\r\n"},
    {"DuplicatesAreTakenByTheirPlace", "[a]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n[A]\r\nk=4\r\n",
     changes({keep("a", {set("k", "20", 1)}), removed("a", 1)}),
     "[a]\r\nk=1\r\nK=20\r\n[A]\r\nk=4\r\n"},
    {"OthersChangesToOtherKeysStay",
     // Loaded as "[a]\r\nx=1\r\ny=2\r\n"; others then set y, added z and a
     // comment, and a section.
     "[a]\r\nx=1\r\n; theirs\r\ny=others\r\nz=3\r\n[theirs]\r\nt=1\r\n",
     changes({keep("a", {set("x", "mine")})}),
     "[a]\r\nx=mine\r\n; theirs\r\ny=others\r\nz=3\r\n[theirs]\r\nt=1\r\n"},
    {"OnAKeyBothChangedTheObjectWins", "[a]\r\nk=others\r\n[b]\r\nn=others\r\n",
     changes({keep("a", {set("k", "mine")}), made("b", {set("n", "mine"), set("m", "1")})}),
     "[a]\r\nk=mine\r\n[b]\r\nn=mine\r\nm=1\r\n"},
    {"WhatOthersRemovedComesBackOnlyWhereTheObjectSetIt", "[a]\r\nx=1\r\n",
     changes({keep("a", {set("gone", "mine"), drop("also gone")}), keep("b", {set("k", "mine")}),
              keep("c", {drop("k")}), removed("d")}),
     "[a]\r\nx=1\r\ngone=mine\r\n[b]\r\nk=mine\r\n"},
    {"ReorderedEntriesTakeTheirOwnPlaces",
     "[a]\r\n; head\r\nx=1\r\ntheirs=0\r\ny=2\r\n; mid\r\nz=3\r\n",
     changes({keep("a", {set("y", "20")}, {{"z"}, {"x"}, {"y"}})}),
     "[a]\r\n; head\r\nz=3\r\ntheirs=0\r\nx=1\r\n; mid\r\ny=20\r\n"},
    {"ReorderedSectionsMoveWithTheirLines",
     "\xEF\xBB\xBF; top\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n[c]\r\nz=3",
     changes({}, {{"c"}, {"a"}, {"b"}}),
     "\xEF\xBB\xBF; top\r\n[c]\r\nz=3\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"},
    {"LinesWithNulsAreCopiedWhole", "[a]\r\nn=a\0b\r\nk=a\0b\r\n"s,
     changes({keep("a", {set("k", "c")})}), "[a]\r\nn=a\0b\r\nk=c\r\n"s},
};

class ApplyChanges : public testing::TestWithParam<EditCase> {};

TEST_P(ApplyChanges, TouchesOnlyWhatTheObjectChanged) {
  const EditCase &c = GetParam();
  // Pre-filled, so the test also checks that apply_changes replaces out rather than appending to
  // it.
  std::string out = "left over";
  zudiri::profile::apply_changes(c.current, c.changes, out);
  EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyChanges, testing::ValuesIn(kEditCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ApplyChanges, NewFileEndsLinesTheSystemsWay) {
  // An empty file has no line end to copy, so new lines use the platform's own.
  const std::string end(zudiri::profile::platform_line_end());
  std::string out;
  zudiri::profile::apply_changes("", changes({made("s", {set("k", "v")})}), out);
  EXPECT_EQ(out, "[s]" + end + "k=v" + end);
}

// ---- the object, saving to its file ----------------------------------------

ZoObList *section_at(ZoProfile *p, int index) {
  // Reaches a section through the GetAt slot, unlike the sentinel-node walk in the index tests.
  return static_cast<ZoObList *>(p->sections->GetAt(p->sections, index));
}

ZoProfileEntry *entry_at(ZoProfile *p, int section, int index) {
  ZoObList *list = section_at(p, section);
  return static_cast<ZoProfileEntry *>(list->GetAt(list, index));
}

// Sort passes pointers to the stored element pointers, hence the double indirection; strcmp(b, a)
// gives descending order.
int ZO_SLOT by_key_descending(const void *x, const void *y) {
  auto *a = *static_cast<ZoProfileEntry *const *>(x);
  auto *b = *static_cast<ZoProfileEntry *const *>(y);
  return std::strcmp(b->key, a->key);
}

int ZO_SLOT by_name_descending(const void *x, const void *y) {
  auto *a = *static_cast<ZoObList *const *>(x);
  auto *b = *static_cast<ZoObList *const *>(y);
  return std::strcmp(b->name, a->name);
}

// The whole file a change to kept.ini gives: its text with one piece
// replaced.
std::string kept_with(const std::string &from, const std::string &to) {
  // Each result is built from the fixture's own bytes, so the expected text carries its spacing
  // and line ends.
  std::string text = read_file(fixture("kept.ini"));
  size_t at = text.find(from);
  // If the piece is missing, replace with npos throws out_of_range; this check names the piece
  // first.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(ProfileSave, KeepsEveryLineItDidNotChange) {
  ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("kept.ini"), "p.ini");
  ZoProfile *p = zoNewProfile(path.c_str());
  ASSERT_NE(p, nullptr);
  // "NET" reaches [net] ignoring case; the line keeps its file spelling and only the value
  // changes.
  ASSERT_EQ(p->SetString(p, "NET", "timeout", "60"), 0);
  // The new key is written right after timeout=30, which the expected text shows to be [net]'s
  // last entry line.
  ASSERT_EQ(p->SetString(p, "net", "retries", "3"), 0);
  // [log] is new, so it is appended after everything else.
  ASSERT_EQ(p->SetString(p, "log", "level", "debug"), 0);
  // Preset to a nonzero value, so a zero afterwards shows that the release reported success.
  errno = EBADF;
  zoFreeProfile(&p);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(read_file(path), kept_with("timeout=30\r\n", "timeout=60\r\nretries=3\r\n") +
                                 "[log]\r\nlevel=debug\r\n");
  // Only p.ini remains in the folder: the save leaves no other file behind.
  EXPECT_EQ(scratch.names().size(), 1u);
}

// Others' writes between the load and the save are not undone.
TEST(ProfileSave, LosesNoUpdateOfOtherWriters) {
  ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("kept.ini"), "p.ini");
  ZoProfile *p = zoNewProfile(path.c_str());
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->SetString(p, "net", "timeout", "60"), 0);
  ASSERT_EQ(p->SetString(p, "net", "host", "mine.org"), 0);
  // Another writer adds a key and a section, and changes host and port, after the load.
  std::string others =
      kept_with("timeout=30\r\n", "timeout=30\r\nadded=by them\r\n") + "[theirs]\r\nt=1\r\n";
  // 19 is the length of "host =  example.org", the fixture spelling being replaced.
  others.replace(others.find("host =  example.org"), 19, "host=their.org");
  // 11 is the length of "  Port = 80"; the object never set port, so their 81 must survive.
  others.replace(others.find("  Port = 80"), 11, "port=81");
  write_file(path, others);
  zoFreeProfile(&p);
  std::string expected = others;
  // Only the keys the object set take its values; 14 and 10 are the lengths of the replaced
  // pieces.
  expected.replace(expected.find("host=their.org"), 14, "host=mine.org");
  expected.replace(expected.find("timeout=30"), 10, "timeout=60");
  EXPECT_EQ(read_file(path), expected);
}

struct ListEdit {
  const char *name;
  std::function<void(ZoProfile *)> edit;
  std::string expected;
};

void PrintTo(const ListEdit &c, std::ostream *os) { *os << c.name; }

// Two sections with a comment and a blank line, so the tests can see which lines move.
const char kLists[] = "[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\n\r\n[b]\r\nk=1\r\n";

// An entry added at the head of a list is still written after the section's last entry line. A
// renamed key counts as a removal plus a new key, so q=2 lands after z=3. A NULL value is written
// as an empty one, "v=".
const ListEdit kListEdits[] = {
    {"EntryRemoved",
     [](ZoProfile *p) { free_entry(section_at(p, 0)->RemoveAt(section_at(p, 0), 1)); },
     "[a]\r\n; first\r\nx=1\r\nz=3\r\n\r\n[b]\r\nk=1\r\n"},
    {"EntryAddedAtTheHead",
     [](ZoProfile *p) { section_at(p, 0)->AddHead(section_at(p, 0), new_entry("w", "0")); },
     "[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\nw=0\r\n\r\n[b]\r\nk=1\r\n"},
    {"EntryInserted",
     [](ZoProfile *p) { section_at(p, 1)->InsertAt(section_at(p, 1), new_entry("j", "2"), 1); },
     "[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\n\r\n[b]\r\nk=1\r\nj=2\r\n"},
    // A second entry of a loaded key is a line of its own.
    {"DuplicateKeyAdded",
     [](ZoProfile *p) { section_at(p, 0)->AddTail(section_at(p, 0), new_entry("X", "dup")); },
     "[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\nX=dup\r\n\r\n[b]\r\nk=1\r\n"},
    {"ValueReplacedInTheEntry", [](ZoProfile *p) { zoStringCopy(&entry_at(p, 0, 0)->value, "9"); },
     "[a]\r\n; first\r\nx=9\r\ny=2\r\nz=3\r\n\r\n[b]\r\nk=1\r\n"},
    {"KeyRenamedInTheEntry", [](ZoProfile *p) { zoStringCopy(&entry_at(p, 0, 1)->key, "q"); },
     "[a]\r\n; first\r\nx=1\r\nz=3\r\nq=2\r\n\r\n[b]\r\nk=1\r\n"},
    {"EntryMovedToAnotherSection",
     [](ZoProfile *p) {
       // The same entry pointer moves to [b] without being freed or copied: z=3 leaves [a] and is
       // appended to [b].
       void *z = section_at(p, 0)->RemoveAt(section_at(p, 0), 2);
       section_at(p, 1)->AddTail(section_at(p, 1), z);
     },
     "[a]\r\n; first\r\nx=1\r\ny=2\r\n\r\n[b]\r\nk=1\r\nz=3\r\n"},
    {"EntriesSorted",
     [](ZoProfile *p) { section_at(p, 0)->Sort(section_at(p, 0), by_key_descending); },
     "[a]\r\n; first\r\nz=3\r\ny=2\r\nx=1\r\n\r\n[b]\r\nk=1\r\n"},
    {"SectionsSorted", [](ZoProfile *p) { p->sections->Sort(p->sections, by_name_descending); },
     "[b]\r\nk=1\r\n[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\n\r\n"},
    {"SectionRemoved",
     [](ZoProfile *p) {
       ZoObList *a = static_cast<ZoObList *>(p->sections->RemoveAt(p->sections, 0));
       while (a->count > 0) free_entry(a->RemoveAt(a, 0));
       zoFreeObList(&a);
     },
     "[b]\r\nk=1\r\n"},
    {"SectionRenamed", [](ZoProfile *p) { section_at(p, 1)->SetName(section_at(p, 1), "c"); },
     "[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\n\r\n[c]\r\nk=1\r\n"},
    {"DuplicateSectionAdded",
     [](ZoProfile *p) {
       // "B" matches [b] ignoring case, yet as a second section it gets a header and lines of its
       // own.
       ZoObList *b = zoNewObList();
       b->SetName(b, "B");
       b->AddTail(b, new_entry("k", "2"));
       p->sections->AddTail(p->sections, b);
     },
     "[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\n\r\n[b]\r\nk=1\r\n[B]\r\nk=2\r\n"},
    {"CallersOwnSectionAdded",
     [](ZoProfile *p) {
       ZoObList *c = zoNewObList();
       c->SetName(c, "c");
       c->AddTail(c, new_entry("v", nullptr));
       p->sections->AddTail(p->sections, c);
     },
     "[a]\r\n; first\r\nx=1\r\ny=2\r\nz=3\r\n\r\n[b]\r\nk=1\r\n[c]\r\nv=\r\n"},
};

class ProfileSaveOfListEdits : public testing::TestWithParam<ListEdit> {};

// Callers may change the lists through their slots and mark the profile
// changed themselves; those changes are the object's too.
TEST_P(ProfileSaveOfListEdits, CarriesThemIntoTheFile) {
  ScratchDir scratch;
  std::string path = scratch.path("p.ini");
  write_file(path, kLists);
  ZoProfile *p = zoNewProfile(path.c_str());
  ASSERT_NE(p, nullptr);
  GetParam().edit(p);
  // Edits made through list slots do not mark the profile, so the test marks it before the release
  // saves.
  p->modified = 1;
  zoFreeProfile(&p);
  // errno is not preset here, so this expects the release to leave it at zero.
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(read_file(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileSaveOfListEdits, testing::ValuesIn(kListEdits),
                         [](const auto &info) { return std::string(info.param.name); });

// zoFreeProfile returns nothing: errno tells whether the changes reached
// the file.
TEST(ProfileSave, ErrnoTellsHowTheSaveWent) {
  struct Case {
    const char *name;
    std::function<void(ZoProfile *, const std::string &dir)> edit;
    int expected;  // errno, which is EBADF before the release
    bool file_kept;
  };
  // A profile that was only read is not saved and errno is untouched; a marked but unchanged one
  // reports 0 and leaves the bytes alone; a value that would not read back as it is, or a missing
  // folder, reports EINVAL or ENOENT.
  const Case cases[] = {
      {"only read", [](ZoProfile *, auto &) {}, EBADF, true},
      {"marked, nothing changed", [](ZoProfile *p, auto &) { p->modified = 1; }, 0, true},
      {"written", [](ZoProfile *p, auto &) { p->SetString(p, "a", "x", "2"); }, 0, false},
      // A value set behind SetString that would not read back as it is.
      {"unwritable value",
       [](ZoProfile *p, auto &) {
         // A line break inside the value would make the file read back with a new [b] header, so
         // the save is refused and the file kept.
         zoStringCopy(&entry_at(p, 0, 0)->value, "1\r\n[b]");
         p->modified = 1;
       },
       EINVAL, true},
      {"folder gone",
       [](ZoProfile *p, const std::string &dir) {
         p->SetString(p, "a", "x", "2");
         // The folder is removed after the edit, so the save has nowhere to write.
         std::filesystem::remove_all(dir);
       },
       ENOENT, false},
  };
  for (const Case &c : cases) {
    ScratchDir scratch;
    // The file sits in its own folder so the "folder gone" case can delete that folder.
    std::string dir = scratch.path("dir"), path = dir + "/p.ini";
    std::filesystem::create_directory(dir);
    write_file(path, kLists);
    ZoProfile *p = zoNewProfile(path.c_str());
    ASSERT_NE(p, nullptr) << c.name;
    c.edit(p, dir);
    errno = EBADF;
    zoFreeProfile(&p);
    EXPECT_EQ(errno, c.expected) << c.name;
    // Cases where a write happened, or where the folder was removed, are not checked against the
    // original text.
    if (c.file_kept) {
      EXPECT_EQ(read_file(path), kLists) << c.name;
    }
  }
}

}  // namespace
