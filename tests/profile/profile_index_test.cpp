// The profile object answers by the first-match rule after its lists were
// changed other than through its own slots: through the lists' slots, by a
// rename, or by editing an entry a caller was handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "profile/index.h"
#include "profile/text.h"
#include "scratch.h"
#include "zudiri.h"

namespace {

using profile_test::fixture;
using profile_test::free_entry;
using profile_test::new_entry;

// Lookups that should miss compare the returned pointer against this array itself, so a miss must
// hand back the caller's default pointer unchanged, not an equal copy.
const char kDefault[] = "<default>";

ZoObList *first_section(ZoProfile *p) {
  // Goes through the list's sentinel node instead of a slot such as GetAt, so the profile is not
  // told that a section was handed out; at least one section must exist.
  return static_cast<ZoObList *>(p->sections->head.next->data);  // no slot: nothing lent
}

// One lookup to run after a change, with the answer the first-match rule gives for it.
struct Lookup {
  const char *section;
  const char *key;
  const char *expected;  // kDefault: the default comes back
};

// A named change made to a freshly loaded profile, and the lookups that must hold afterwards.
struct Change {
  const char *name;
  std::function<void(ZoProfile *)> apply;
  std::vector<Lookup> then;
};

// Lets gtest print a parameter by its name rather than dumping the struct's bytes.
void PrintTo(const Change &c, std::ostream *os) { *os << c.name; }

class ProfileIndexFallback : public testing::TestWithParam<Change> {};

TEST_P(ProfileIndexFallback, AnswersByTheFirstMatchRule) {
  const Change &change = GetParam();
  ZoProfile *p = zoNewProfile(fixture("index.ini").c_str());
  ASSERT_NE(p, nullptr);
  // Every name looked up once first, so whatever is kept beside the lists
  // exists before the change.
  for (const char *section : {"net", "other", "NET", "gone"})
    for (const char *key : {"a", "b", "c", "d", "z"}) p->GetString(p, section, key, kDefault);
  change.apply(p);
  for (const Lookup &l : change.then) {
    const char *got = p->GetString(p, l.section, l.key, kDefault);
    // Misses are checked by pointer identity (see kDefault); hits are checked by string content.
    if (l.expected == kDefault)
      EXPECT_EQ(got, kDefault) << "[" << l.section << "] " << l.key;
    else
      EXPECT_STREQ(got, l.expected) << "[" << l.section << "] " << l.key;
  }
  zoFreeProfile(&p);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ProfileIndexFallback,
    testing::Values(
        Change{"SectionAddedAtTheHead",
               [](ZoProfile *p) {
                 // The new section "Net" is put before the loaded [net], so it answers first: "b"
                 // then falls back to the default instead of to the later [net], because only the
                 // first matching section is searched.
                 ZoObList *section = zoNewObList();
                 section->SetName(section, "Net");
                 section->AddTail(section, new_entry("a", "head"));
                 p->sections->AddHead(p->sections, section);
               },
               {{"net", "a", "head"}, {"net", "b", kDefault}, {"other", "a", "9"}}},
        Change{"FirstSectionRemoved",
               [](ZoProfile *p) {
                 // RemoveAt hands back the detached section; its entries are freed one by one
                 // before the list itself, and lookups of "net" then fall to the next matching
                 // section.
                 auto *gone = static_cast<ZoObList *>(p->sections->RemoveAt(p->sections, 0));
                 while (gone->count > 0) free_entry(gone->RemoveAt(gone, 0));
                 zoFreeObList(&gone);
               },
               {{"net", "a", "second net"}, {"net", "b", kDefault}, {"net", "d", "4"}}},
        Change{"FirstSectionRenamed",
               [](ZoProfile *p) { first_section(p)->SetName(first_section(p), "gone"); },
               {{"net", "a", "second net"}, {"gone", "b", "2"}}},
        Change{"LaterSectionRenamedToAnEarlierName",
               [](ZoProfile *p) {
                 // head.next->next is the second section in list order, which the expectations
                 // show to be [other]; "gone" was already looked up as a miss, and that miss must
                 // not hide the renamed section.
                 auto *other = static_cast<ZoObList *>(p->sections->head.next->next->data);
                 other->SetName(other, "gone");
               },
               {{"gone", "a", "9"}, {"other", "a", kDefault}}},
        Change{"EntryAddedAtTheHead",
               [](ZoProfile *p) {
                 // "B" at the head matches "b" ignoring case, so it now shadows the loaded b=2.
                 first_section(p)->AddHead(first_section(p), new_entry("B", "front"));
               },
               {{"net", "b", "front"}, {"net", "a", "1"}}},
        Change{"EntryInserted",
               [](ZoProfile *p) {
                 // Inserted at index 2, just ahead of the loaded c, so the new entry is the first
                 // c.
                 first_section(p)->InsertAt(first_section(p), new_entry("c", "inserted"), 2);
               },
               {{"net", "c", "inserted"}, {"net", "b", "2"}}},
        Change{"EntryAddedAtTheTail",
               [](ZoProfile *p) {
                 // A tail "a" comes after the loaded a=1, so a still answers "1"; only the unseen
                 // key "z" takes the new value.
                 first_section(p)->AddTail(first_section(p), new_entry("a", "late"));
                 first_section(p)->AddTail(first_section(p), new_entry("z", "new"));
               },
               {{"net", "a", "1"}, {"net", "z", "new"}}},
        Change{"MiddleEntryReplaced",
               [](ZoProfile *p) {
                 // SetAt returns the entry it replaced, which is freed here; index 1 held b, so b
                 // no longer exists in the first [net].
                 free_entry(first_section(p)->SetAt(first_section(p), new_entry("C", "set"), 1));
               },
               {{"net", "c", "set"}, {"net", "b", kDefault}}},
        Change{"FirstEntryRemoved",
               [](ZoProfile *p) { free_entry(first_section(p)->RemoveAt(first_section(p), 0)); },
               {{"net", "a", "dup"}, {"net", "b", "2"}}},
        Change{"EntriesSortedBackwards",
               [](ZoProfile *p) {
                 // Gives keys that compare equal a new order too.
                 ZoObList *section = first_section(p);
                 section->AddTail(section, new_entry("A", "upper"));
                 // strcmp is case-sensitive and this order is descending, so lowercase "a" (0x61)
                 // sorts ahead of the added "A" (0x41) and a still answers "1"; the lookups must
                 // follow the list's new order.
                 section->Sort(section, [](const void *x, const void *y) {
                   auto *a = *static_cast<ZoProfileEntry *const *>(x);
                   auto *b = *static_cast<ZoProfileEntry *const *>(y);
                   return std::strcmp(b->key, a->key);
                 });
               },
               {{"net", "a", "1"}, {"net", "c", "3"}}},
        Change{"KeyOfALentEntryRenamedToAnEarlierName",
               [](ZoProfile *p) {
                 // GetKeyAt lends the entry itself. Renaming index 2 (c) to z, then index 0 (a) to
                 // b, makes b answer "1", since index 0 now precedes the loaded b, while a falls
                 // to the later "dup".
                 ZoProfileEntry *c = p->GetKeyAt(p, "net", 2);
                 zoStringCopy(&c->key, "z");
                 ZoProfileEntry *a = p->GetKeyAt(p, "net", 0);
                 zoStringCopy(&a->key, "b");
               },
               {{"net", "b", "1"}, {"net", "a", "dup"}, {"net", "z", "3"}}},
        Change{"KeyOfALentEntryChangedInPlace",
               [](ZoProfile *p) { p->GetKeyAt(p, "net", 2)->key[0] = 'q'; },
               {{"net", "q", "3"}, {"net", "c", kDefault}}},
        Change{"EntryReachedThroughTheListSlotsRenamed",
               [](ZoProfile *p) {
                 // Every step here goes through a list slot (GetAt, GetHead, GetData), yet none of
                 // them is a profile call.
                 auto *section = static_cast<ZoObList *>(p->sections->GetAt(p->sections, 0));
                 ZoObListNode *node = section->GetHead(section);
                 auto *entry = static_cast<ZoProfileEntry *>(section->GetData(section, node));
                 zoStringCopy(&entry->key, "y");
               },
               {{"net", "y", "1"}, {"net", "a", "dup"}}},
        Change{"FirstNodeUnlinkedByHand",
               [](ZoProfile *p) {
                 // Unlinks the first node by editing the public links, keeping count equal to the
                 // number of nodes, then frees both the entry and the node.
                 ZoObList *section = first_section(p);
                 ZoObListNode *node = section->head.next;
                 section->head.next = node->next;
                 node->next->prev = &section->head;
                 --section->count;
                 free_entry(node->data);
                 std::free(node);
               },
               {{"net", "a", "dup"}, {"net", "b", "2"}}},
        Change{"FirstMatchingKeyRenamedByHand",
               [](ZoProfile *p) {
                 // After this rename the first "a" is gone, so the later a=dup answers.
                 auto *entry = static_cast<ZoProfileEntry *>(first_section(p)->head.next->data);
                 zoStringCopy(&entry->key, "gone");
               },
               {{"net", "a", "dup"}}},
        // Reached through the public fields alone: no slot tells the
        // profile, yet the walk would find the new names.
        Change{"KeyRenamedByHandToANewName",
               [](ZoProfile *p) {
                 // The key pointer is swapped for a new string rather than rewritten in place;
                 // "NET"/"NEW" shows the new name still matches ignoring case.
                 auto *entry = static_cast<ZoProfileEntry *>(first_section(p)->head.next->data);
                 zoFreeString(&entry->key);
                 entry->key = zoStringDup("new");
               },
               {{"net", "new", "1"}, {"NET", "NEW", "1"}, {"net", "a", "dup"}}},
        Change{"SectionRenamedByHandToANewName",
               [](ZoProfile *p) {
                 // The section name is swapped by hand; "net" then falls to the next [net], whose
                 // a is "second net".
                 ZoObList *section = first_section(p);
                 zoFreeString(&section->name);
                 section->name = zoStringDup("fresh");
               },
               {{"fresh", "b", "2"}, {"net", "a", "second net"}}}),
    [](const testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

// Set values are found at once, new keys and sections among them, with
// duplicates left to the first.
TEST(ProfileIndex, SetStringKeepsLookupsInStep) {
  // A scratch copy is used because SetString changes the profile, and releasing a changed profile
  // writes to its file.
  zudiri_test::ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("index.ini"), "index.ini");
  ZoProfile *p = zoNewProfile(path.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->SetString(p, "NEW", "k", "v"), 0);
  // "A" matches the loaded a in the first [net] ignoring case, so that entry is updated rather
  // than a new one added.
  EXPECT_EQ(p->SetString(p, "net", "A", "changed"), 0);
  // A new key goes into the first [net], which is why the "NET" lookup below finds it.
  EXPECT_EQ(p->SetString(p, "net", "e", "5"), 0);
  EXPECT_STREQ(p->GetString(p, "new", "K", kDefault), "v");
  EXPECT_STREQ(p->GetString(p, "net", "a", kDefault), "changed");
  EXPECT_STREQ(p->GetString(p, "NET", "e", kDefault), "5");
  EXPECT_STREQ(p->GetString(p, "net", "d", kDefault), kDefault);  // only in the second [NET]
  // The first [net] holds a, b, c and the duplicate a, plus the new e: 5 entries.
  EXPECT_EQ(p->GetKeyCount(p, "net"), 5);
  zoFreeProfile(&p);
}

// Names match ignoring the case of ASCII letters only, at every length and
// position; the bytes beside the letters and bytes above 0x7F keep theirs.
TEST(ProfileIndex, FoldsAsciiLettersOnly) {
  zudiri_test::ScratchDir scratch;
  std::string path = scratch.copy_in(profile_test::fixture("index.ini"), "index.ini");
  ZoProfile *p = zoNewProfile(path.c_str());
  ASSERT_NE(p, nullptr);
  // Letters are mixed with '.', '-' and '_', which must keep their bytes when names are folded.
  const std::string base = "kEy.Of-aNy_LENGTH.zAz";
  // Changes the case of letters only, leaving the other bytes as they are.
  auto recase = [](std::string text, bool upper) {
    for (char &c : text)
      if (std::isalpha(static_cast<unsigned char>(c)))
        c = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    return text;
  };
  // Each prefix of base becomes its own key, with its length as its value: "kEy" gets "3".
  for (size_t n = 1; n <= base.size(); ++n)
    ASSERT_EQ(p->SetString(p, "Mixed", base.substr(0, n).c_str(), std::to_string(n).c_str()), 0);
  // In each pair the two names differ only in the 0x20 bit, as an upper- and lowercase letter do
  // ('@'/'`', '['/'{', 0xC4/0xE4), so each pair must stay two separate keys.
  const std::vector<std::pair<std::string, std::string>> apart = {
      {"a@", "at"},    {"a`", "grave"},          {"b[", "bracket"},
      {"b{", "brace"}, {"c\xC4", "upper latin"}, {"c\xE4", "lower latin"}};
  for (const auto &[key, value] : apart)
    ASSERT_EQ(p->SetString(p, "mixed", key.c_str(), value.c_str()), 0);

  for (size_t n = 1; n <= base.size(); ++n)
    for (bool upper : {false, true}) {
      std::string key = recase(base.substr(0, n), upper);
      // The section name is recased opposite to the key, so both get folded in a single lookup.
      EXPECT_STREQ(p->GetString(p, recase("Mixed", !upper).c_str(), key.c_str(), kDefault),
                   std::to_string(n).c_str())
          << key;
    }
  for (const auto &[key, value] : apart)
    EXPECT_STREQ(p->GetString(p, "MIXED", key.c_str(), kDefault), value.c_str()) << key;
  zoFreeProfile(&p);
}

// A hash without a secret lets a file be built in advance whose names all
// share one hash. These 16-byte names are built the way that worked against
// a plain multiply-and-xor hash of eight bytes a step: the second word
// cancels what the first left.
std::vector<std::string> names_built_to_collide(size_t count) {
  // One step of the hash being countered: xor in the word, multiply, then fold the high half into
  // the low.
  auto mix = [](uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 32);
  };
  std::vector<std::string> names;
  for (uint64_t n = 0; names.size() < count; ++n) {
    char first[9];
    // "k" plus seven digits makes exactly 8 bytes; the ninth byte of the buffer holds snprintf's
    // NUL.
    std::snprintf(first, sizeof first, "k%07llu", static_cast<unsigned long long>(n));
    uint64_t word = 0;
    std::memcpy(&word, first, 8);
    // The state after the first word is mix(16, word); xoring it with this second word leaves the
    // same constant for every n, so every name reaches one shared state after two words.
    const uint64_t second = mix(16, word) ^ 0x5A5A5A5A5A5A5A5Aull;
    // Only words that case folding leaves alone are kept, so the hash sees exactly the bytes built
    // here.
    if (zudiri::profile::fold_word(second) != second) continue;  // folding would change it
    std::string name(first, 8);
    // Appends the word's raw bytes in host byte order to make the 16-byte name.
    name.append(reinterpret_cast<const char *>(&second), 8);
    names.push_back(name);
  }
  return names;
}

TEST(ProfileIndexHash, NamesBuiltToCollideWithoutASecretDoNot) {
  std::vector<uint64_t> hashes;
  for (const std::string &name : names_built_to_collide(256))
    hashes.push_back(zudiri::profile::name_hash(name));
  std::sort(hashes.begin(), hashes.end());
  // Once sorted, adjacent_find finds any two equal hashes, so no match means all 256 hashes are
  // distinct.
  EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

// Names that do share one hash (here, all of them) still get the first-match
// answers: the index gives way to the walk instead of probing on and on.
TEST(ProfileIndexHash, EveryNameSharingOneHashStillFindsItsEntry) {
  zudiri_test::ScratchDir scratch;
  std::string text;
  // 300 sections of 10 keys each; key k of section s holds s*10+k, so [s14] k3 is "143".
  for (int s = 0; s < 300; ++s) {
    text += "[s" + std::to_string(s) + "]\n";
    for (int k = 0; k < 10; ++k)
      text += "k" + std::to_string(k) + "=" + std::to_string(s * 10 + k) + "\n";
  }
  text += "[big]\n";
  // One section with 3000 keys, so a single section also gives many colliding names.
  for (int k = 0; k < 3000; ++k) text += "key" + std::to_string(k) + "=" + std::to_string(k) + "\n";
  const std::string path = scratch.path("flood.ini");
  zudiri_test::write_file(path, text);

  // Every name hashes to 42, so every name in the index shares one hash.
  zudiri::profile::use_hash_for_testing([](std::string_view) -> uint64_t { return 42; });
  ZoProfile *p = zoNewProfile(path.c_str());
  ASSERT_NE(p, nullptr);
  // Sections are looked up as "S<n>" against the file's "[s<n>]", and keys in the big section as
  // "KEY<n>", so folding is checked under the collisions too.
  for (int s = 0; s < 300; s += 7)
    for (int k = 0; k < 10; k += 3)
      EXPECT_EQ(p->GetString(p, ("S" + std::to_string(s)).c_str(),
                             ("k" + std::to_string(k)).c_str(), kDefault),
                std::to_string(s * 10 + k));
  for (int k = 0; k < 3000; k += 11)
    EXPECT_EQ(p->GetString(p, "big", ("KEY" + std::to_string(k)).c_str(), kDefault),
              std::to_string(k));
  EXPECT_EQ(p->GetString(p, "big", "absent", kDefault), kDefault);
  EXPECT_EQ(p->SetString(p, "big", "added", "yes"), 0);
  EXPECT_STREQ(p->GetString(p, "big", "added", kDefault), "yes");
  // Clears the flag SetString set, so the release does not write the added key back into
  // flood.ini.
  p->modified = 0;
  zoFreeProfile(&p);
  // Puts the real hash back so later tests do not run with the constant one.
  zudiri::profile::use_hash_for_testing(nullptr);
}

}  // namespace
