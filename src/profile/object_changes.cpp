#include "profile/object_changes.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <utility>

#include "profile/rewrite.h"
#include "profile/text.h"

namespace zudiri::profile {

std::string folded_name(std::string_view name) {
  std::string out(name);
  for (char &c : out) c = ascii_lower(c);
  return out;
}

namespace {

// What the object reads of a line: its first piece, up to any NUL.
std::string_view readable(std::string_view line) { return as_text(line.substr(0, kPiece)); }

bool is_header(std::string_view seen) { return !seen.empty() && seen.front() == '['; }

bool is_entry(std::string_view seen) {
  return !seen.empty() && seen.front() != '[' && seen.front() != ';' && seen.front() != '#' &&
         seen.find('=') != std::string_view::npos;
}

std::string_view key_of(std::string_view seen) { return trim(seen.substr(0, seen.find('='))); }

template <typename Map>
const std::vector<size_t> *lookup(const Map &map, std::string_view name) {
  auto found = map.find(folded_name(name));
  return found == map.end() ? nullptr : &found->second;
}

size_t nth(const std::vector<size_t> *all, size_t ordinal, size_t none) {
  return all != nullptr && ordinal < all->size() ? (*all)[ordinal] : none;
}

// The file cut into lines and sections, and what becomes of each. Lines
// and sections may be shown at another one's place (a caller's new order);
// what is set, dropped or inserted belongs to the line or section itself.
class Edit {
 public:
  Edit(std::string_view text, std::string_view line_end) : line_end_(line_end) {
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string_view::npos ? text.size() : end + 1;
      lines_.push_back(text.substr(at, end - at));
      at = end;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
      std::string_view seen = readable(lines_[i]);
      if (!is_header(seen)) continue;
      blocks_by_name_[folded_name(header_name(seen))].push_back(headers_.size());
      headers_.push_back(i);
    }
    shown_line_.resize(lines_.size());
    for (size_t i = 0; i < lines_.size(); ++i) shown_line_[i] = i;
    shown_block_.resize(headers_.size());
    for (size_t b = 0; b < headers_.size(); ++b) shown_block_[b] = b;
    set_.resize(lines_.size(), kNone);
    dropped_.resize(lines_.size(), false);
    block_dropped_.resize(headers_.size(), false);
  }

  void apply(const ObjectChanges &changes) {
    for (const SectionChange &section : changes.sections) apply(section);
    std::vector<size_t> blocks;
    for (const LoadedName &name : changes.order) {
      size_t block = block_of(name);
      if (block != kNone) blocks.push_back(block);
    }
    show_in_order(blocks, shown_block_);
  }

  void write(std::string &out) {
    for (size_t i = 0; i < first_header(); ++i) emit_line(i, out);
    for (size_t place : shown_block_) {
      if (block_dropped_[place]) continue;
      for (size_t i = headers_[place]; i < block_end(place); ++i) emit_line(i, out);
    }
    for (const std::string &line : appended_) emit(line, out);
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t first_header() const { return headers_.empty() ? lines_.size() : headers_.front(); }
  size_t block_end(size_t block) const {
    return block + 1 < headers_.size() ? headers_[block + 1] : lines_.size();
  }

  size_t block_of(const LoadedName &name) const {
    return nth(lookup(blocks_by_name_, name.name), name.ordinal, kNone);
  }

  // Entry lines of a section by key, in file order; made when first asked.
  const std::unordered_map<std::string, std::vector<size_t>> &keys_of(size_t block) {
    auto [it, fresh] = keys_.try_emplace(block);
    if (fresh)
      for (size_t i = headers_[block] + 1; i < block_end(block); ++i) {
        std::string_view seen = readable(lines_[i]);
        if (is_entry(seen)) it->second[folded_name(key_of(seen))].push_back(i);
      }
    return it->second;
  }

  size_t line_of(size_t block, const LoadedName &key) {
    return nth(lookup(keys_of(block), key.name), key.ordinal, kNone);
  }

  void apply(const SectionChange &section) {
    size_t block = block_of(section.name);
    if (block == kNone) {
      append_section(section);
      return;
    }
    if (section.kind == SectionChange::Kind::kRemove) {
      block_dropped_[block] = true;
      return;
    }
    std::vector<std::string_view> new_lines;
    for (const EntryChange &entry : section.entries) {
      size_t line = line_of(block, entry.key);
      if (entry.kind == EntryChange::Kind::kRemove) {
        if (line != kNone) dropped_[line] = true;
      } else if (line != kNone) {
        set_[line] = made_.size();
        made_.push_back(entry_line(key_of(readable(lines_[line])), entry.value));
      } else {
        new_lines.push_back(made_.emplace_back(entry_line(entry.key.name, entry.value)));
      }
    }
    if (!new_lines.empty()) {
      size_t after = last_entry_line(block);
      auto &inserted = inserted_[after];
      inserted.insert(inserted.end(), new_lines.begin(), new_lines.end());
    }
    std::vector<size_t> lines;
    for (const LoadedName &key : section.order) {
      size_t line = line_of(block, key);
      if (line != kNone) lines.push_back(line);
    }
    show_in_order(lines, shown_line_);
  }

  // A section with no header in the file goes at its end: a made one
  // whole, a loaded one (others removed it) only with what the object set.
  void append_section(const SectionChange &section) {
    if (section.kind == SectionChange::Kind::kRemove) return;
    std::vector<std::string> lines;
    for (const EntryChange &entry : section.entries)
      if (entry.kind == EntryChange::Kind::kSet)
        lines.push_back(entry_line(entry.key.name, entry.value));
    if (lines.empty() && section.kind != SectionChange::Kind::kAdd) return;
    std::string header = "[";
    header += section.name.name;
    header += "]";
    header += line_end_;
    appended_.push_back(std::move(header));
    for (std::string &line : lines) appended_.push_back(std::move(line));
  }

  size_t last_entry_line(size_t block) const {
    for (size_t i = block_end(block); i-- > headers_[block] + 1;)
      if (is_entry(readable(lines_[i]))) return i;
    return headers_[block];
  }

  // Shows `lines` (places in file order once sorted) in the order given,
  // at the places they held between them.
  static void show_in_order(const std::vector<size_t> &lines, std::vector<size_t> &shown) {
    std::vector<size_t> places(lines);
    std::sort(places.begin(), places.end());
    for (size_t i = 0; i < places.size(); ++i) shown[places[i]] = lines[i];
  }

  std::string entry_line(std::string_view key, std::string_view value) const {
    std::string line;
    line.reserve(key.size() + value.size() + 1 + line_end_.size());
    line.append(key).append("=").append(value).append(line_end_);
    return line;
  }

  void emit_line(size_t place, std::string &out) {
    size_t line = shown_line_[place];
    if (!dropped_[line]) emit(set_[line] != kNone ? made_[set_[line]] : lines_[line], out);
    if (auto found = inserted_.find(place); found != inserted_.end())
      for (std::string_view added : found->second) emit(added, out);
  }

  // A line that was last in the file, without a line end, gets one where
  // anything follows it.
  void emit(std::string_view line, std::string &out) {
    if (open_line_) out.append(line_end_);
    out.append(line);
    open_line_ = !line.ends_with('\n');
  }

  std::string_view line_end_;
  std::vector<std::string_view> lines_;
  std::vector<size_t> headers_;  // the line of each section's header
  std::unordered_map<std::string, std::vector<size_t>> blocks_by_name_;
  std::unordered_map<size_t, std::unordered_map<std::string, std::vector<size_t>>> keys_;
  std::vector<size_t> shown_line_;   // the line shown at each line's place
  std::vector<size_t> shown_block_;  // the section shown at each section's place
  std::vector<size_t> set_;          // index into made_ of a line's new text
  std::vector<bool> dropped_;
  std::vector<bool> block_dropped_;
  std::deque<std::string> made_;  // stays put while it grows: views point into it
  std::unordered_map<size_t, std::vector<std::string_view>> inserted_;  // after a line's place
  std::vector<std::string> appended_;
  bool open_line_ = false;
};

}  // namespace

bool ObjectChanges::empty() const {
  if (!order.empty()) return false;
  for (const SectionChange &section : sections)
    if (section.kind != SectionChange::Kind::kKeep || !section.entries.empty() ||
        !section.order.empty())
      return false;
  return true;
}

void apply_changes(std::string_view current, const ObjectChanges &changes, std::string &out) {
  out.clear();
  std::string_view line_end = line_end_of(current);
  // The mark belongs to no line: it stays first whatever moves.
  if (current.starts_with(kByteOrderMark)) {
    out.append(kByteOrderMark);
    current.remove_prefix(kByteOrderMark.size());
  }
  Edit edit(current, line_end);
  edit.apply(changes);
  edit.write(out);
}

}  // namespace zudiri::profile
