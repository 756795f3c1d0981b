// Lookups of the profile object in constant time. The sections and entries
// stay the lists callers see (their slots, order and first-match rule are
// unchanged); beside each list the profile made, an index by ASCII-case-
// folded name leads to the first section or entry of that name. The index
// is kept in step by appends at the tail and rebuilt when anything else
// changed the list; where a change cannot be followed (elements handed out
// to a caller, who may edit them in place, or a list the profile did not
// make), the lookup walks the list as before. A name the index does not
// hold is confirmed by the walk too: a caller may have renamed an element
// through its public field to that very name.
#pragma once

#include <cstdint>
#include <string_view>

#include "zudiri.h"

namespace zudiri::profile {

// A fresh list (released with zoFreeObList like any other) that keeps an
// index of its elements: `sections` lists hold sections, the others entries.
ZoObList *new_indexed_list(bool sections) noexcept;

// The first section of `sections` named `name`, or nullptr.
ZoObList *find_section(ZoObList *sections, std::string_view name) noexcept;
// The first entry of `section` whose key is `key`, or nullptr. `sections`
// is the profile's list the section belongs to.
ZoProfileEntry *find_entry(ZoObList *sections, ZoObList *section, std::string_view key) noexcept;

// The keyed hash the index files a folded name under; its key is drawn once
// per process.
uint64_t name_hash(std::string_view name) noexcept;
// Replaces the index's hash (nullptr restores the keyed one), so that tests
// can make every name collide.
void use_hash_for_testing(uint64_t (*hash)(std::string_view)) noexcept;

}  // namespace zudiri::profile
