// The profile object: a whole profile file held in memory as a list of
// sections, each a list of key/value entries. Beside the lists it keeps
// what it loaded, so that saving carries only the object's own changes into
// the file as it is then, and leaves every other line as it stands.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/stream.h"
#include "frame/shared.h"
#include "profile/index.h"
#include "profile/object_changes.h"
#include "profile/rewrite.h"
#include "profile/text.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

using zudiri::profile::EntryChange;
using zudiri::profile::folded_name;
using zudiri::profile::LoadedName;
using zudiri::profile::ObjectChanges;
using zudiri::profile::SectionChange;
using zudiri::profile::trim;

// The names and values as loaded, in file order: callers may change or
// release the lists' own strings, and saving must still know what the file
// held. They are written one after another into blocks that double up to
// a size the C heap neither maps afresh nor gives back to the system when
// freed: either would cost a page fault per page at every load.
class Journal {
 public:
  // Members only: the object is zero-filled, never constructed.
  bool add_section(const ZoObList *list, std::string_view name) {
    // A section record stores no value text, so its second size byte is zero and read() passes the
    // name alone.
    return add(kSection, list, name, {});
  }
  bool add_entry(const ZoProfileEntry *entry, std::string_view key, std::string_view value) {
    return add(kEntry, entry, key, value);
  }
  // Frees every block in list order and leaves both ends null, so the journal is empty again. Any
  // Loaded read from it holds views into these blocks and must be gone first.
  void release() {
    while (first_ != nullptr) std::free(std::exchange(first_, first_->next));
    last_ = nullptr;
  }

  // Calls section(list, name) and entry(entry, key, value) in file order.
  template <typename Section, typename Entry>
  void read(Section section, Entry entry) const {
    // Records never straddle blocks: add() starts a new block when the tail lacks room, so each
    // block's used bytes hold whole records back to back.
    for (const Block *block = first_; block != nullptr; block = block->next) {
      for (const char *at = bytes(block), *end = at + block->used; at < end;) {
        const void *element;
        // The element pointer sits one byte into a record with no alignment, so it is copied out
        // rather than read in place.
        std::memcpy(&element, at + 1, sizeof element);
        // Sizes are read as unsigned char, so lengths from 128 to 255 do not turn negative.
        const auto first = static_cast<unsigned char>(at[1 + sizeof element]);
        const auto second = static_cast<unsigned char>(at[2 + sizeof element]);
        const char *text = at + kHeader;
        if (at[0] == kSection)
          section(static_cast<const ZoObList *>(element), std::string_view(text, first));
        else
          entry(static_cast<const ZoProfileEntry *>(element), std::string_view(text, first),
                std::string_view(text + first, second));
        at = text + first + second;
      }
    }
  }

 private:
  static constexpr char kSection = 's', kEntry = 'e';
  // Kind, element, the sizes of the two texts (a piece's parts, below 256
  // bytes); the texts follow.
  static constexpr size_t kHeader = 1 + sizeof(void *) + 2;
  // The first block is 1024 bytes including its header. Each later one doubles the previous whole
  // allocation, giving 2048, 4096 and so on up to 32768, then 32768 for every further block.
  static constexpr size_t kFirstBlock = 1024, kLargestBlock = 32 * 1024;

  // A block's bytes follow its header.
  struct Block {
    Block *next;
    size_t used;
    size_t size;
  };
  static char *bytes(Block *block) { return reinterpret_cast<char *>(block + 1); }
  static const char *bytes(const Block *block) { return reinterpret_cast<const char *>(block + 1); }
  // Every later block is larger than the first, so this check means a record whose two texts total
  // at most kPiece bytes fits in any fresh block.
  static_assert(kHeader + zudiri::profile::kPiece <= kFirstBlock - sizeof(Block));

  bool add(char kind, const void *element, std::string_view first, std::string_view second) {
    // A record that does not fit in the tail's free bytes leaves them unused and goes into a new
    // block.
    const size_t size = kHeader + first.size() + second.size();
    if (last_ == nullptr || last_->size - last_->used < size) {
      // sizeof(Block) + last_->size is the last block's whole allocation, so a 1024-byte block is
      // followed by 2048, capped at kLargestBlock.
      const size_t whole = last_ == nullptr
                               ? kFirstBlock
                               : std::min(kLargestBlock, 2 * (sizeof(Block) + last_->size));
      auto *block = static_cast<Block *>(std::malloc(whole));
      // Earlier records stay intact, and the loader treats false as a failed load.
      if (block == nullptr) return false;
      *block = Block{nullptr, 0, whole - sizeof(Block)};
      (last_ != nullptr ? last_->next : first_) = block;
      last_ = block;
    }
    char *at = bytes(last_) + last_->used;
    at[0] = kind;
    std::memcpy(at + 1, &element, sizeof element);
    // Each length takes a single byte; both texts come from one line piece, below 256 bytes each.
    at[1 + sizeof element] = static_cast<char>(first.size());
    at[2 + sizeof element] = static_cast<char>(second.size());
    // Empty texts are not copied, since their data pointer may be null.
    if (!first.empty()) std::memcpy(at + kHeader, first.data(), first.size());
    if (!second.empty()) std::memcpy(at + kHeader + first.size(), second.data(), second.size());
    last_->used += size;
    return true;
  }

  // Both stay null until the first add because the Object is zero-filled. last_ is the block that
  // receives the next record.
  Block *first_;
  Block *last_;
};

// The journal laid out for lookups by place, made when saving.
class Loaded {
 public:
  // Entries follow their section in the journal, so the entry count when a section arrives is its
  // first entry. For example, sections A with two entries and B with one give A entries 0 to 2 and
  // B entries 2 to 3.
  explicit Loaded(const Journal &journal) {
    journal.read(
        [&](const ZoObList *list, std::string_view name) {
          sections_.push_back({list, name, entries_.size()});
        },
        [&](const ZoProfileEntry *entry, std::string_view key, std::string_view value) {
          entries_.push_back({entry, key, value});
        });
  }

  size_t sections() const { return sections_.size(); }
  size_t entries() const { return entries_.size(); }
  const ZoObList *list(size_t section) const { return sections_[section].list; }
  std::string_view name(size_t section) const { return sections_[section].name; }
  const ZoProfileEntry *entry(size_t entry) const { return entries_[entry].entry; }
  std::string_view key(size_t entry) const { return entries_[entry].key; }
  std::string_view value(size_t entry) const { return entries_[entry].value; }
  size_t first_entry(size_t section) const { return sections_[section].first_entry; }
  size_t entries_end(size_t section) const {
    return section + 1 < sections_.size() ? sections_[section + 1].first_entry : entries_.size();
  }

 private:
  struct Section {
    const ZoObList *list;
    std::string_view name;
    size_t first_entry;  // its entries run to the next section's first
  };
  struct Entry {
    const ZoProfileEntry *entry;
    std::string_view key, value;
  };
  // The names, keys and values are views into the journal's blocks, so a Loaded must not outlive
  // the Journal it read.
  std::vector<Section> sections_;
  std::vector<Entry> entries_;
};

// The record callers hold comes first, so that its address is the
// object's.
struct Object {
  // ZoProfile must stay the first member, because object_of turns the caller's ZoProfile pointer
  // back into the Object.
  ZoProfile profile;
  Journal loaded;
};

// Valid only for profiles made by zoNewProfile, whose record opens an Object.
Object *object_of(ZoProfile *profile) { return reinterpret_cast<Object *>(profile); }

// A heap copy of `text`, NULL for an empty one (as zoStringDup gives).
// `ok` turns false only when memory ran out.
zoString copy_of(std::string_view text, bool &ok) {
  // Empty text gives null and leaves ok alone, so an empty key, value or name is stored as a null
  // string.
  if (text.empty()) return nullptr;
  zoString copy = zoDataDup(text.data(), static_cast<uint32_t>(text.size()));
  if (copy == nullptr) ok = false;
  return copy;
}

// Releases both strings, either of which may be null, then the record that add_entry allocated
// with malloc.
void free_entry(ZoProfileEntry *entry) {
  if (entry == nullptr) return;
  zoFreeString(&entry->key);
  zoFreeString(&entry->value);
  std::free(entry);
}

void free_section(ZoObList *section) {
  if (section == nullptr) return;
  while (section->count > 0)
    free_entry(static_cast<ZoProfileEntry *>(section->RemoveAt(section, 0)));
  zoFreeObList(&section);
}

// A profile whose sections list was never made is left alone.
void clear(ZoProfile *profile) {
  ZoObList *sections = profile->sections;
  if (sections == nullptr) return;
  while (sections->count > 0)
    free_section(static_cast<ZoObList *>(sections->RemoveAt(sections, 0)));
  zoFreeObList(&profile->sections);
}

// A null name is searched as the empty name. The index yields the first section whose name
// matches, ignoring ASCII case.
ZoObList *find_section(ZoProfile *profile, const char *name) {
  return zudiri::profile::find_section(profile->sections, zoSafeString(name, ""));
}

ZoProfileEntry *find_entry(ZoProfile *profile, ZoObList *section, const char *key) {
  return zudiri::profile::find_entry(profile->sections, section, zoSafeString(key, ""));
}

// The false argument makes a list indexed for entries. The section is appended at the tail, a
// change the sections index follows without a rebuild. On failure the new list is released and the
// profile is unchanged.
ZoObList *add_section(ZoProfile *profile, std::string_view name) {
  ZoObList *section = zudiri::profile::new_indexed_list(false);
  if (section == nullptr) return nullptr;
  bool ok = true;
  section->name = copy_of(name, ok);
  if (!ok || profile->sections->AddTail(profile->sections, section) != 0) {
    zoFreeObList(&section);
    return nullptr;
  }
  return section;
}

ZoProfileEntry *add_entry(ZoObList *section, std::string_view key, std::string_view value) {
  auto *entry = static_cast<ZoProfileEntry *>(std::malloc(sizeof(ZoProfileEntry)));
  if (entry == nullptr) return nullptr;
  *entry = ZoProfileEntry{};
  bool ok = true;
  // Both copies run even when the first fails; ok records any failure.
  entry->key = copy_of(key, ok);
  entry->value = copy_of(value, ok);
  if (!ok || section->AddTail(section, entry) != 0) {
    free_entry(entry);
    return nullptr;
  }
  return entry;
}

std::FILE *open_for_reading(const char *path) {
  // Starts null, so an open that does not set the stream reads as no file.
  std::FILE *stream = nullptr;
  zudiri::sys::open_regular_for_reading(path, &stream);
  return stream;
}

// Fills the lists and the journal side by side, and any failure returns false for the caller to
// release both. The function-try-block turns any exception into false, as noexcept requires.
bool load(ZoProfile *profile, Journal &loaded, const char *path) noexcept try {
  zudiri::UniqueFile file(open_for_reading(path));
  if (!file) return false;
  zudiri::profile::LineReader lines(file.get());
  ZoObList *current = nullptr;
  std::string_view piece;
  while (lines.next(piece)) {
    // Only a line's first piece is read and later pieces of a long line are skipped, matching the
    // rewrite, which knows lines by their first kPiece bytes.
    if (!lines.starts_line()) continue;
    std::string_view text = lines.text();
    if (text.empty()) continue;
    // A header always opens a new section, even when its name repeats. Lookups then find the first
    // one, and the diff tells repeats apart by ordinal.
    if (text.front() == '[') {
      std::string_view name = zudiri::profile::header_name(text);
      current = add_section(profile, name);
      if (current == nullptr) return false;
      if (!loaded.add_section(current, name)) return false;
      continue;
    }
    // Lines before the first header, comments and lines without '=' are not entries. These are the
    // tests is_header and is_entry apply in object_changes.cpp, so the entries counted there for
    // ordinals line up with those loaded here.
    if (current == nullptr || text.front() == ';' || text.front() == '#') continue;
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Key and value are trimmed, so "  name = v " gives key "name" and value "v". The journal
    // keeps the same trimmed texts the lists start with.
    std::string_view key = trim(text.substr(0, equals)), value = trim(text.substr(equals + 1));
    ZoProfileEntry *entry = add_entry(current, key, value);
    if (entry == nullptr) return false;
    if (!loaded.add_entry(entry, key, value)) return false;
  }
  // A read error fails the load even after some lines were taken.
  return !lines.failed();
} catch (...) {
  return false;
}

// Null strings read as empty, matching copy_of's null for empty text.
std::string_view name_of(const ZoObList *section) { return zoSafeString(section->name, ""); }
std::string_view key_of(const ZoProfileEntry *entry) { return zoSafeString(entry->key, ""); }
std::string_view value_of(const ZoProfileEntry *entry) { return zoSafeString(entry->value, ""); }

template <typename Each>
void each_element(const ZoObList *list, Each each) {
  if (list == nullptr) return;
  // Walks between the head and tail sentinels. Null elements are skipped, so they count as neither
  // kept nor made.
  for (const ZoObListNode *node = list->head.next; node != &list->tail; node = node->next)
    if (node->data != nullptr) each(node->data);
}

// Empty and one-element lists count as ascending, so no order is sent for them.
bool ascending(const std::vector<size_t> &places) {
  for (size_t i = 1; i < places.size(); ++i)
    if (places[i] < places[i - 1]) return false;
  return true;
}

// Compares what the lists hold now with what was loaded. Loaded addresses
// are only compared, never followed: a caller may have released what they
// led to. An address that now holds another name (released and reused, or
// renamed) is a removal and an addition.
class Diff {
 public:
  // Ordinals count loaded sections by folded name in file order. Loaded [A], [b] and [a] get 0, 0
  // and 1, which leaves section_counts_ at a=2 and b=1 for made sections to continue from.
  explicit Diff(const Loaded &loaded) : loaded_(loaded) {
    sections_.reserve(loaded.sections());
    for (size_t s = 0; s < loaded.sections(); ++s) {
      sections_.emplace(loaded.list(s), s);
      section_ordinals_.push_back(section_counts_[folded_name(loaded.name(s))]++);
    }
    entries_.reserve(loaded.entries());
    for (size_t e = 0; e < loaded.entries(); ++e) entries_.emplace(loaded.entry(e), e);
    held_section_.resize(loaded.sections(), false);
    held_entry_.resize(loaded.entries(), false);
  }

  // EINVAL when a name or value the object made could not be read back as
  // it is.
  int run(const ZoObList *sections, ObjectChanges &changes) {
    std::vector<size_t> kept;
    each_element(sections, [&](void *element) {
      auto *section = static_cast<const ZoObList *>(element);
      size_t loaded = loaded_section(section);
      // An unknown address, one already claimed earlier in the list, or one whose name no longer
      // matches ignoring case is written as a made section.
      if (loaded == kNone) {
        made_section(section, changes);
        return;
      }
      held_section_[loaded] = true;
      kept.push_back(loaded);
      kept_section(loaded, section, changes);
    });
    // Loaded sections that no current element claimed are removed from the file by name and
    // ordinal.
    for (size_t s = 0; s < loaded_.sections(); ++s)
      if (!held_section_[s])
        changes.sections.push_back(
            {SectionChange::Kind::kRemove, {loaded_.name(s), section_ordinals_[s]}, {}, {}});
    // An order is sent only when it changed, and then it lists every kept section, to be shown at
    // the places those sections held.
    if (!ascending(kept))
      for (size_t s : kept) changes.order.push_back({loaded_.name(s), section_ordinals_[s]});
    // The changes are filled either way, but save returns before any file is touched.
    return writable_ ? 0 : EINVAL;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t loaded_section(const ZoObList *section) const {
    auto found = sections_.find(section);
    if (found == sections_.end() || held_section_[found->second]) return kNone;
    return zudiri::profile::equal_ignoring_case(name_of(section), loaded_.name(found->second))
               ? found->second
               : kNone;
  }

  size_t loaded_entry(const ZoProfileEntry *entry, size_t section) const {
    auto found = entries_.find(entry);
    if (found == entries_.end()) return kNone;
    size_t e = found->second;
    // An entry counts as loaded only within its own loaded section's range. An entry moved into
    // another section is a removal from its old one and a made entry in its new one.
    if (e < loaded_.first_entry(section) || e >= loaded_.entries_end(section) || held_entry_[e])
      return kNone;
    // Keys equal ignoring case still match, and a rewritten line keeps the key as the file spells
    // it.
    return zudiri::profile::equal_ignoring_case(key_of(entry), loaded_.key(e)) ? e : kNone;
  }

  // Each set is checked with the key and value it will write, and one failure makes run answer
  // EINVAL.
  void set(SectionChange &change, LoadedName key, std::string_view value) {
    if (!zudiri::profile::writable_entry(key.name, value)) writable_ = false;
    change.entries.push_back({EntryChange::Kind::kSet, key, value});
  }

  void kept_section(size_t s, const ZoObList *section, ObjectChanges &changes) {
    SectionChange change{
        SectionChange::Kind::kKeep, {loaded_.name(s), section_ordinals_[s]}, {}, {}};
    const size_t first = loaded_.first_entry(s), end = loaded_.entries_end(s);
    // Ordinals of the loaded keys, and where made keys go on counting.
    std::unordered_map<std::string, size_t> counts;
    std::vector<size_t> ordinals;
    // Ordinals are counted only when a change needs one, so an unchanged section never folds its
    // keys. The size check makes the counting run once.
    auto count = [&] {
      if (ordinals.size() == end - first) return;
      for (size_t e = first; e < end; ++e)
        ordinals.push_back(counts[folded_name(loaded_.key(e))]++);
    };
    std::vector<size_t> kept;
    each_element(section, [&](void *element) {
      auto *entry = static_cast<const ZoProfileEntry *>(element);
      size_t e = loaded_entry(entry, s);
      if (e == kNone) {
        count();
        set(change, {key_of(entry), counts[folded_name(key_of(entry))]++}, value_of(entry));
        return;
      }
      held_entry_[e] = true;
      kept.push_back(e);
      // A kept entry yields a set only when its value differs from the loaded one.
      if (value_of(entry) != loaded_.value(e)) {
        count();
        set(change, {loaded_.key(e), ordinals[e - first]}, value_of(entry));
      }
    });
    for (size_t e = first; e < end; ++e)
      if (!held_entry_[e]) {
        count();
        change.entries.push_back(
            {EntryChange::Kind::kRemove, {loaded_.key(e), ordinals[e - first]}, {}});
      }
    if (!ascending(kept)) {
      count();
      for (size_t e : kept) change.order.push_back({loaded_.key(e), ordinals[e - first]});
    }
    // A section with no sets, removals or new order adds nothing, so an untouched profile leaves
    // ObjectChanges::empty true.
    if (!change.entries.empty() || !change.order.empty())
      changes.sections.push_back(std::move(change));
  }

  // The ordinal continues after the loaded sections of that name, giving 2 after loaded [A] and
  // [a]. Its entries count from 0 within it.
  void made_section(const ZoObList *section, ObjectChanges &changes) {
    std::string_view name = name_of(section);
    if (!zudiri::profile::writable_section(name)) writable_ = false;
    SectionChange change{
        SectionChange::Kind::kAdd, {name, section_counts_[folded_name(name)]++}, {}, {}};
    std::unordered_map<std::string, size_t> counts;
    each_element(section, [&](void *element) {
      auto *entry = static_cast<const ZoProfileEntry *>(element);
      set(change, {key_of(entry), counts[folded_name(key_of(entry))]++}, value_of(entry));
    });
    // Pushed even without entries, because kAdd has the header written bare.
    changes.sections.push_back(std::move(change));
  }

  const Loaded &loaded_;
  std::unordered_map<const void *, size_t> sections_, entries_;
  std::unordered_map<std::string, size_t> section_counts_;
  std::vector<size_t> section_ordinals_;
  std::vector<bool> held_section_, held_entry_;
  bool writable_ = true;
};

// Carries the object's changes into the file as it is now, under the
// rewrite's lock. Answers 0 when the file holds them (or nothing was to be
// written), else the cause.
int save(Object *object) {
  ObjectChanges changes;
  // Loaded's views point into the journal, which zoFreeProfile releases only after save returns.
  const Loaded loaded(object->loaded);
  if (int rc = Diff(loaded).run(object->profile.sections, changes); rc != 0) return rc;
  // Nothing differs from what was loaded, so the file is not opened.
  if (changes.empty()) return 0;
  int rc = zudiri::profile::rewrite_whole(
      object->profile.fileName, true,
      [&](std::string_view current, bool, std::string &out) noexcept -> int {
        try {
          zudiri::profile::apply_changes(current, changes, out);
        } catch (...) {
          // An exception from apply_changes is answered as ENOMEM instead of leaving the noexcept
          // callback.
          return ENOMEM;
        }
        // -2 marks output identical to the current text.
        return out == current ? -2 : 0;
      });
  if (rc != -1) return 0;
  // A failure that left errno at 0 is still reported, as EIO.
  return errno != 0 ? errno : EIO;
}

int32_t profile_get_key_count(ZoProfile *profile, const char *section) {
  if (profile == nullptr) return 0;
  ZoObList *found = find_section(profile, section);
  return found != nullptr ? found->count : 0;
}

ZoProfileEntry *profile_get_key_at(ZoProfile *profile, const char *section, int32_t index) {
  if (profile == nullptr) return nullptr;
  ZoObList *found = find_section(profile, section);
  if (found == nullptr) return nullptr;
  return static_cast<ZoProfileEntry *>(found->GetAt(found, index));
}

const char *profile_get_string(ZoProfile *profile, const char *section, const char *key,
                               const char *defaultValue) {
  if (profile == nullptr) return defaultValue;
  ZoObList *found = find_section(profile, section);
  if (found == nullptr) return defaultValue;
  ZoProfileEntry *entry = find_entry(profile, found, key);
  // An entry with an empty value holds null, so "k=" in the file yields defaultValue. Otherwise
  // the string returned belongs to the entry.
  if (entry == nullptr || entry->value == nullptr) return defaultValue;
  return entry->value;
}

int32_t profile_set_string(ZoProfile *profile, const char *section, const char *key,
                           const char *value) {
  // All three texts are checked before anything changes, so a rejected call leaves the profile as
  // it was and sets errno to EINVAL.
  if (profile == nullptr || !zudiri::profile::writable_section(zoSafeString(section, "")) ||
      !zudiri::profile::writable_entry(zoSafeString(key, ""), zoSafeString(value, ""))) {
    errno = EINVAL;
    return -1;
  }
  ZoObList *found = find_section(profile, section);
  if (found != nullptr) {
    // Only the first matching entry is replaced; later duplicates keep their values.
    if (ZoProfileEntry *entry = find_entry(profile, found, key)) {
      // Copy before releasing: `value` may be the very string being replaced.
      bool ok = true;
      zoString copy = copy_of(zoSafeString(value, ""), ok);
      if (!ok) return -1;
      zoFreeString(&entry->value);
      entry->value = copy;
      // modified is what makes zoFreeProfile save.
      profile->modified = 1;
      return 0;
    }
  }
  bool created = false;
  if (found == nullptr) {
    found = add_section(profile, zoSafeString(section, ""));
    if (found == nullptr) return -1;
    created = true;
  }
  if (add_entry(found, zoSafeString(key, ""), zoSafeString(value, "")) == nullptr) {
    // A section made by this call is taken out again, so a failed set leaves no bare section.
    if (created)
      free_section(static_cast<ZoObList *>(profile->sections->Remove(profile->sections, found)));
    return -1;
  }
  profile->modified = 1;
  return 0;
}

}  // namespace

extern "C" {

ZoProfile *zoNewProfile(const char *fileName) {
  return zudiri::guarded<ZoProfile *>(nullptr, [&]() -> ZoProfile * {
    // The name is checked against ZO_MAX_PATH before the strcpy into fileName below.
    if (!zudiri::usable_path(fileName, ZO_MAX_PATH, EINVAL)) return nullptr;
    // calloc zero-fills the Journal, which is never constructed.
    auto *object = static_cast<Object *>(std::calloc(1, sizeof(Object)));
    if (object == nullptr) return nullptr;
    ZoProfile *profile = &object->profile;
    profile->sections = zudiri::profile::new_indexed_list(true);
    // Any failure releases the lists, the journal and the object, and the call returns null.
    if (profile->sections == nullptr || !load(profile, object->loaded, fileName)) {
      clear(profile);
      object->loaded.release();
      std::free(object);
      return nullptr;
    }
    std::strcpy(profile->fileName, fileName);
    profile->modified = 0;
    profile->GetKeyCount = profile_get_key_count;
    profile->GetKeyAt = profile_get_key_at;
    profile->GetString = profile_get_string;
    profile->SetString = profile_set_string;
    return profile;
  });
}

void zoFreeProfile(ZoProfile **profile) {
  if (profile == nullptr || *profile == nullptr) return;
  Object *doomed = object_of(*profile);
  // Only a modified profile is saved, and the save still writes only what differs from the load.
  const bool saving = doomed->profile.modified != 0;
  // An exception during save is reported as ENOMEM.
  const int outcome = saving ? zudiri::guarded<int>(ENOMEM, [&] { return save(doomed); }) : 0;
  // The journal is released after save has read it, and the lists after save has compared them.
  doomed->loaded.release();
  clear(&doomed->profile);
  std::free(doomed);
  *profile = nullptr;
  // A profile that was only read leaves errno to the reads before.
  if (saving) errno = outcome;
}

}  // extern "C"
