// What a profile object changed since it loaded its file, and how those
// changes are carried into the file as it is when the object saves: only
// the lines they concern are touched, every other byte stays, and whatever
// other writers did meanwhile survives unless the object changed the same
// key or section.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zudiri::profile {

// A line of the loaded file, found again by name: the header or entry line
// that was the `ordinal`-th (from 0) of that name, ASCII case ignored,
// among the headers of the file or the entry lines of its section.
struct LoadedName {
  std::string_view name;
  size_t ordinal = 0;
};

// The form a name is counted under for its ordinal: ASCII letters small.
std::string folded_name(std::string_view name);

struct EntryChange {
  enum class Kind {
    // The value of the line: a new line after the section's last entry
    // line where there is none (an entry the object made, or one that
    // others removed meanwhile).
    kSet,
    kRemove,  // the line goes
  };
  Kind kind = Kind::kSet;
  LoadedName key;
  std::string_view value;
};

struct SectionChange {
  enum class Kind {
    kKeep,    // a loaded section; where others removed it, back with its sets only
    kRemove,  // the header and every line up to the next header go
    kAdd,     // a section the object made: its header is written even bare
  };
  Kind kind = Kind::kKeep;
  // For a section the object made, `ordinal` counts the loaded sections of
  // its name and the made ones before it, so that it finds a section
  // others wrote meanwhile, never a loaded one.
  LoadedName name;
  std::vector<EntryChange> entries;  // ordinals of made entries count as above
  // The loaded entries still held, in the object's order, when it is not
  // the loaded one; empty otherwise.
  std::vector<LoadedName> order;
};

struct ObjectChanges {
  std::vector<SectionChange> sections;
  // The loaded sections still held, in the object's order, when it is not
  // the loaded one; empty otherwise.
  std::vector<LoadedName> order;

  bool empty() const;
};

// Fills `out` with `current` (a whole profile file) changed by `changes`.
// Lines are known by what one read takes of them (their first kPiece
// bytes) and always moved, kept or dropped whole; those the changes do not
// concern are copied byte for byte. A set entry's line becomes its key as
// the file spells it, '=' and the value; new keys follow their section's
// last entry line; new sections go at the end; new and rewritten lines end
// as the file's first line does. A key or section that other writers
// removed meanwhile comes back only where the object set or added it.
void apply_changes(std::string_view current, const ObjectChanges &changes, std::string &out);

}  // namespace zudiri::profile
