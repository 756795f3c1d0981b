#include "profile/index.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "profile/text.h"

namespace zudiri::profile {
namespace {

// The names come from files others may write, so the hash is keyed with a
// secret drawn once per process (SipHash-1-3): nobody can build in advance
// a file whose names all share one hash and turn every lookup into a long
// probe sequence.
struct HashKey {
  uint64_t k0;
  uint64_t k1;
};

HashKey draw_key() {
  std::random_device device;
  auto half = [&device] { return (static_cast<uint64_t>(device()) << 32) | device(); };
  return HashKey{half(), half()};
}

const HashKey &hash_key() {
  static const HashKey key = draw_key();
  return key;
}

inline uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotate(v1, 13);
    v1 ^= v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotate(v1, 17);
    v1 ^= v2;
    v2 = rotate(v2, 32);
  }

  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

// SipHash-1-3 of the folded name: its whole words, then the last bytes with
// the length in the top byte.
uint64_t keyed_hash(std::string_view name) {
  const HashKey &key = hash_key();
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
             key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
  const size_t whole = name.size() & ~size_t{7};
  for (size_t at = 0; at < whole; at += 8) s.absorb(fold_word(word_at(name, at)));
  uint64_t last = static_cast<uint64_t>(name.size()) << 56;
  if (whole < name.size()) last |= fold_word(word_at(name, whole));
  s.absorb(last);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t (*hash_function)(std::string_view) = keyed_hash;

// Never 0, which marks a free slot.
uint64_t hash_of(std::string_view name) { return hash_function(name) | 1; }

// Open addressing over (hash, element) pairs; the names are the elements'
// own, read through `name_of`, so nothing is copied.
class Table {
 public:
  void reset(size_t expected) {
    size_t capacity = 16;
    while (capacity < 2 * expected) capacity <<= 1;
    slots_.assign(capacity, Slot{});
    used_ = 0;
    probes_ = 0;
  }

  // False once the inserts, all told, have probed far more than a table
  // this full ever needs: only names that share their hashes do that, and
  // then walking the list costs less than keeping the table.
  bool sound() const { return probes_ <= kProbesPerName * (used_ + 16); }

  // Keeps the first element of a name: a later one of the same name is not
  // entered.
  template <typename NameOf>
  void insert(void *element, std::string_view name, NameOf name_of) {
    insert(element, name, hash_of(name), name_of);
  }

  template <typename NameOf>
  void insert(void *element, std::string_view name, uint64_t hash, NameOf name_of) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask, ++probes_) {
      Slot &slot = slots_[i];
      if (slot.hash == 0) {
        slot = Slot{hash, element};
        ++used_;
        return;
      }
      if (slot.hash == hash && equal_ignoring_case(name_of(slot.element), name)) return;
    }
  }

  // Asks for the slot a hash starts at ahead of its insert: the table is
  // far larger than the cache, and a walk that fetched each slot only when
  // it got there would wait for memory once per name.
  void prefetch(uint64_t hash) const {
#if defined(__GNUC__)
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)], 1);
#else
    static_cast<void>(hash);
#endif
  }

  // The element of `name` (nullptr when there is none); false when an
  // element entered under the name's hash no longer has a name of that hash
  // (renamed behind the table's back) and the answer cannot be trusted.
  template <typename NameOf>
  bool find(std::string_view name, NameOf name_of, void **found) const {
    *found = nullptr;
    if (slots_.empty()) return true;
    const uint64_t hash = hash_of(name);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot &slot = slots_[i];
      if (slot.hash == 0) return true;
      if (slot.hash != hash) continue;
      std::string_view held = name_of(slot.element);
      if (equal_ignoring_case(held, name)) {
        *found = slot.element;
        return true;
      }
      if (hash_of(held) != hash) return false;
    }
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    void *element = nullptr;
  };

  void grow() {
    std::vector<Slot> old(std::max<size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot &slot : old) {
      if (slot.hash == 0) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].hash != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  static constexpr size_t kProbesPerName = 8;

  std::vector<Slot> slots_;
  size_t used_ = 0;
  size_t probes_ = 0;
};

std::string_view name_of(const ZoObList *section) { return zoSafeString(section->name, ""); }
std::string_view key_of(const ZoProfileEntry *entry) { return zoSafeString(entry->key, ""); }

// Renaming a section through its slot changes the index of the list that
// holds it, which the section does not know: every rename is counted here.
std::atomic<uint64_t> renames{0};

// A list the profile made. `changes` rises with every slot call that could
// move, replace or rename an element; `index` is valid while `seen` equals
// it and the list's links and count are those it was built on (a caller may
// relink the public fields directly). `lent` is set once a slot hands an
// element or node to anyone: from then on the list is only ever walked.
struct Indexed {
  ZoObList list;  // first: the list's address is the record's
  bool sections;
  bool lent = false;
  bool flooded = false;  // the names defeat the table: walked from then on
  uint64_t changes = 0;
  uint64_t seen = 0;
  uint64_t renames_seen = 0;
  bool built = false;
  ZoObListNode *first = nullptr;
  ZoObListNode *last = nullptr;
  int32_t count = 0;
  Table *index = nullptr;
  // The last name the index answered and its answer: callers read key
  // after key of one section, and this spares hashing its name each time.
  // Valid while the index is current and built at `recent_seen`.
  static constexpr size_t kRecentName = 32;
  char recent_name[kRecentName];
  uint8_t recent_size = 0;
  uint64_t recent_seen = UINT64_MAX;
  void *recent = nullptr;
};

const ZoObList &plain() {
  static const ZoObList slots = [] {
    ZoObList list{};
    zoInitObList(&list);
    return list;
  }();
  return slots;
}

Indexed *as_indexed(ZoObList *list);

void drop(Indexed *record) {
  delete record->index;
  record->index = nullptr;
  record->built = false;
}

void changed(ZoObList *list) {
  Indexed *record = reinterpret_cast<Indexed *>(list);
  ++record->changes;
}

bool current(const Indexed *record) {
  const ZoObList &list = record->list;
  return record->built && record->seen == record->changes && record->first == list.head.next &&
         record->last == list.tail.prev && record->count == list.count &&
         (!record->sections || record->renames_seen == renames.load(std::memory_order_relaxed));
}

void note_links(Indexed *record) {
  record->seen = record->changes;
  record->renames_seen = renames.load(std::memory_order_relaxed);
  record->first = record->list.head.next;
  record->last = record->list.tail.prev;
  record->count = record->list.count;
}

std::string_view element_name(const Indexed *record, void *element) {
  if (record->sections) return name_of(static_cast<ZoObList *>(element));
  return key_of(static_cast<ZoProfileEntry *>(element));
}

bool give_up(Indexed *record) {
  drop(record);
  record->flooded = true;
  return false;
}

// Builds the index afresh; false (and no index) when memory ran out or an
// element is a section list the profile did not make.
bool rebuild(Indexed *record) noexcept try {
  if (record->index == nullptr) record->index = new Table;
  record->index->reset(static_cast<size_t>(record->list.count));
  auto name_of = [record](void *element) { return element_name(record, element); };
  // Names are hashed a few elements ahead of their insert, so that the
  // slots they need are on their way from memory meanwhile.
  constexpr size_t kAhead = 8;
  struct Pending {
    void *element;
    uint64_t hash;
  };
  Pending ahead[kAhead];
  size_t first = 0, waiting = 0;
  auto insert_first = [&] {
    const Pending &p = ahead[first];
    record->index->insert(p.element, element_name(record, p.element), p.hash, name_of);
    first = (first + 1) % kAhead;
    --waiting;
  };
  const ZoObList &list = record->list;
  for (ZoObListNode *node = list.head.next; node != &list.tail; node = node->next) {
    if (node->data == nullptr) continue;
    if (record->sections && as_indexed(static_cast<ZoObList *>(node->data)) == nullptr) {
      drop(record);
      return false;
    }
    const uint64_t hash = hash_of(element_name(record, node->data));
    record->index->prefetch(hash);
    if (waiting == kAhead) insert_first();
    ahead[(first + waiting) % kAhead] = Pending{node->data, hash};
    ++waiting;
    if (!record->index->sound()) return give_up(record);
  }
  while (waiting > 0) insert_first();
  if (!record->index->sound()) return give_up(record);
  record->built = true;
  note_links(record);
  return true;
} catch (...) {
  drop(record);
  return false;
}

// ---- the slots ------------------------------------------------------------

int32_t add_tail(ZoObList *list, void *element) {
  Indexed *record = reinterpret_cast<Indexed *>(list);
  bool was_current = current(record);
  int32_t result = plain().AddTail(list, element);
  ++record->changes;
  if (result != 0 || !was_current || element == nullptr) return result;
  // An element appended at the tail is found only where no earlier one of
  // its name is: the index stays current.
  if (record->sections && as_indexed(static_cast<ZoObList *>(element)) == nullptr) return result;
  try {
    record->index->insert(element, element_name(record, element),
                          [record](void *e) { return element_name(record, e); });
    if (!record->index->sound()) {
      give_up(record);
      return result;
    }
    note_links(record);
  } catch (...) {
    drop(record);
  }
  return result;
}

int32_t add_head(ZoObList *list, void *element) {
  changed(list);
  return plain().AddHead(list, element);
}
int32_t insert_at(ZoObList *list, void *element, int32_t position) {
  changed(list);
  return plain().InsertAt(list, element, position);
}
void *set_at(ZoObList *list, void *element, int32_t index) {
  changed(list);
  return plain().SetAt(list, element, index);
}
void remove_all(ZoObList *list) {
  changed(list);
  // zoFreeObList empties the list before releasing it: the index goes too.
  drop(reinterpret_cast<Indexed *>(list));
  plain().RemoveAll(list);
}
void *remove_at(ZoObList *list, int32_t index) {
  changed(list);
  return plain().RemoveAt(list, index);
}
void *remove(ZoObList *list, void *element) {
  changed(list);
  return plain().Remove(list, element);
}
int32_t sort(ZoObList *list, ZoObListCompare compare) {
  changed(list);
  return plain().Sort(list, compare);
}
const char *set_name(ZoObList *list, const char *name) {
  changed(list);
  renames.fetch_add(1, std::memory_order_relaxed);
  return plain().SetName(list, name);
}

void lend(ZoObList *list) { reinterpret_cast<Indexed *>(list)->lent = true; }

ZoObListNode *get_head(ZoObList *list) {
  lend(list);
  return plain().GetHead(list);
}
ZoObListNode *get_tail(ZoObList *list) {
  lend(list);
  return plain().GetTail(list);
}
ZoObListNode *get_prev(ZoObList *list, ZoObListNode *node) {
  lend(list);
  return plain().GetPrev(list, node);
}
ZoObListNode *get_next(ZoObList *list, ZoObListNode *node) {
  lend(list);
  return plain().GetNext(list, node);
}
void *get_data(ZoObList *list, ZoObListNode *node) {
  lend(list);
  return plain().GetData(list, node);
}
void *get_at(ZoObList *list, int32_t index) {
  lend(list);
  return plain().GetAt(list, index);
}

// A list is one of ours when it carries our slots (a caller's own list has
// the plain ones).
Indexed *as_indexed(ZoObList *list) {
  return list != nullptr && list->AddTail == add_tail ? reinterpret_cast<Indexed *>(list) : nullptr;
}

// The index of `list`, current, or nullptr when the list must be walked.
const Table *index_of(ZoObList *list) noexcept {
  Indexed *record = as_indexed(list);
  if (record == nullptr || record->lent || record->flooded) return nullptr;
  if (!current(record) && !rebuild(record)) return nullptr;
  return record->index;
}

ZoObList *walk_sections(ZoObList *sections, std::string_view name) {
  for (ZoObListNode *node = sections->head.next; node != &sections->tail; node = node->next) {
    auto *section = static_cast<ZoObList *>(node->data);
    if (section != nullptr && equal_ignoring_case(section->GetName(section), name)) return section;
  }
  return nullptr;
}

ZoProfileEntry *walk_entries(ZoObList *section, std::string_view key) {
  for (ZoObListNode *node = section->head.next; node != &section->tail; node = node->next) {
    auto *entry = static_cast<ZoProfileEntry *>(node->data);
    if (entry != nullptr && equal_ignoring_case(key_of(entry), key)) return entry;
  }
  return nullptr;
}

// The indexed answer, checked against the element itself: a name changed
// behind the index's back sends the lookup to the walk. So does "none": a
// caller may rename an element through its public field, unseen, to the
// very name asked for, and only the walk would find it.
template <typename Element, typename Name>
bool indexed_answer(ZoObList *list, std::string_view name, Name element_name, Element **answer) {
  const auto *index = index_of(list);
  if (index == nullptr) return false;
  void *found = nullptr;
  if (!index->find(
          name, [&](void *e) { return element_name(static_cast<Element *>(e)); }, &found) ||
      found == nullptr)
    return false;
  *answer = static_cast<Element *>(found);
  return true;
}

}  // namespace

uint64_t name_hash(std::string_view name) noexcept { return keyed_hash(name); }

void use_hash_for_testing(uint64_t (*hash)(std::string_view)) noexcept {
  hash_function = hash != nullptr ? hash : keyed_hash;
}

ZoObList *new_indexed_list(bool sections) noexcept {
  auto *record = static_cast<Indexed *>(std::calloc(1, sizeof(Indexed)));
  if (record == nullptr) return nullptr;
  new (record) Indexed{};
  record->sections = sections;
  ZoObList *list = &record->list;
  zoInitObList(list);
  list->AddHead = add_head;
  list->AddTail = add_tail;
  list->InsertAt = insert_at;
  list->GetHead = get_head;
  list->GetTail = get_tail;
  list->GetPrev = get_prev;
  list->GetNext = get_next;
  list->GetData = get_data;
  list->SetAt = set_at;
  list->RemoveAll = remove_all;
  list->RemoveAt = remove_at;
  list->Remove = remove;
  list->GetAt = get_at;
  list->Sort = sort;
  list->SetName = set_name;
  return list;
}

ZoObList *find_section(ZoObList *sections, std::string_view name) noexcept {
  Indexed *record = as_indexed(sections);
  if (record != nullptr && !record->lent && record->recent_seen == record->seen &&
      current(record) &&
      equal_ignoring_case(std::string_view(record->recent_name, record->recent_size), name)) {
    auto *section = static_cast<ZoObList *>(record->recent);
    if (equal_ignoring_case(name_of(section), name))
      return section;  // not renamed by hand meanwhile
  }
  ZoObList *answer = nullptr;
  if (indexed_answer<ZoObList>(sections, name, name_of, &answer)) {
    if (name.size() <= Indexed::kRecentName) {
      std::memcpy(record->recent_name, name.data(), name.size());
      record->recent_size = static_cast<uint8_t>(name.size());
      record->recent_seen = record->seen;
      record->recent = answer;
    }
    return answer;
  }
  return walk_sections(sections, name);
}

ZoProfileEntry *find_entry(ZoObList *sections, ZoObList *section, std::string_view key) noexcept {
  ZoProfileEntry *answer = nullptr;
  // Once the sections are handed out, any section may have been edited.
  Indexed *holder = as_indexed(sections);
  if (holder != nullptr && !holder->lent &&
      indexed_answer<ZoProfileEntry>(section, key, key_of, &answer))
    return answer;
  return walk_entries(section, key);
}

}  // namespace zudiri::profile
