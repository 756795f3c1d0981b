// The profile object: a whole profile file held in memory as a list of
// sections, each a list of key/value entries, written back only when
// something changed, and then through a work file renamed over the old one.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "file/replacement.h"
#include "frame/shared.h"
#include "profile/index.h"
#include "profile/text.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

using zudiri::profile::trim;

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// A heap copy of `text`, NULL for an empty one (as zoStringDup gives).
// `ok` turns false only when memory ran out.
zoString copy_of(std::string_view text, bool &ok) {
  if (text.empty()) return nullptr;
  zoString copy = zoDataDup(text.data(), static_cast<uint32_t>(text.size()));
  if (copy == nullptr) ok = false;
  return copy;
}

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

void clear(ZoProfile *profile) {
  ZoObList *sections = profile->sections;
  if (sections == nullptr) return;
  while (sections->count > 0)
    free_section(static_cast<ZoObList *>(sections->RemoveAt(sections, 0)));
  zoFreeObList(&profile->sections);
}

ZoObList *find_section(ZoProfile *profile, const char *name) {
  return zudiri::profile::find_section(profile->sections, zoSafeString(name, ""));
}

ZoProfileEntry *find_entry(ZoProfile *profile, ZoObList *section, const char *key) {
  return zudiri::profile::find_entry(profile->sections, section, zoSafeString(key, ""));
}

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

bool add_entry(ZoObList *section, std::string_view key, std::string_view value) {
  auto *entry = static_cast<ZoProfileEntry *>(std::malloc(sizeof(ZoProfileEntry)));
  if (entry == nullptr) return false;
  *entry = ZoProfileEntry{};
  bool ok = true;
  entry->key = copy_of(key, ok);
  entry->value = copy_of(value, ok);
  if (!ok || section->AddTail(section, entry) != 0) {
    free_entry(entry);
    return false;
  }
  return true;
}

std::FILE *open_for_reading(const char *path) {
  std::FILE *stream = nullptr;
  zudiri::sys::open_regular_for_reading(path, &stream);
  return stream;
}

bool load(ZoProfile *profile, const char *path) noexcept try {
  std::unique_ptr<std::FILE, FileCloser> file(open_for_reading(path));
  if (!file) return false;
  zudiri::profile::PieceReader reader(file.get());
  ZoObList *current = nullptr;
  std::string_view piece;
  bool first = true;
  while (reader.next(piece)) {
    std::string_view text = zudiri::profile::as_text(piece);
    if (first && text.starts_with(zudiri::profile::kByteOrderMark))
      text.remove_prefix(zudiri::profile::kByteOrderMark.size());
    first = false;
    if (text.empty()) continue;
    if (text.front() == '[') {
      current = add_section(profile, zudiri::profile::header_name(text));
      if (current == nullptr) return false;
      continue;
    }
    if (current == nullptr || text.front() == ';' || text.front() == '#') continue;
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (!add_entry(current, trim(text.substr(0, equals)), trim(text.substr(equals + 1))))
      return false;
  }
  return !reader.failed();
} catch (...) {
  return false;
}

void append(std::string &out, const char *text) {
  if (text != nullptr) out += text;
}

std::string render(ZoProfile *profile) {
  std::string out;
  ZoObList *sections = profile->sections;
  for (ZoObListNode *s = sections->head.next; s != &sections->tail; s = s->next) {
    auto *section = static_cast<ZoObList *>(s->data);
    if (section == nullptr) continue;
    out += '[';
    append(out, section->GetName(section));
    out += "]\r\n";
    for (ZoObListNode *e = section->head.next; e != &section->tail; e = e->next) {
      auto *entry = static_cast<ZoProfileEntry *>(e->data);
      if (entry == nullptr) continue;
      append(out, entry->key);
      out += '=';
      append(out, entry->value);
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

// Writes the profile to a fresh sibling and renames it over the file, so
// the old text stays whole until the new one is complete on disk.
void save(ZoProfile *profile) {
  std::string text = render(profile);
  // A byte-order mark the file starts with stays at its start.
  if (std::unique_ptr<std::FILE, FileCloser> old{open_for_reading(profile->fileName)}) {
    char head[3];
    if (std::fread(head, 1, sizeof head, old.get()) == sizeof head &&
        std::string_view(head, sizeof head) == zudiri::profile::kByteOrderMark)
      text.insert(0, zudiri::profile::kByteOrderMark);
  }
  zudiri::FileReplacement replacement;
  if (replacement.begin(profile->fileName) != 0) return;
  replacement.remove_stale_work_files();
  if (std::fwrite(text.data(), 1, text.size(), replacement.stream()) != text.size()) return;
  replacement.commit();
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
  if (entry == nullptr || entry->value == nullptr) return defaultValue;
  return entry->value;
}

int32_t profile_set_string(ZoProfile *profile, const char *section, const char *key,
                           const char *value) {
  if (profile == nullptr || !zudiri::profile::writable_section(zoSafeString(section, "")) ||
      !zudiri::profile::writable_entry(zoSafeString(key, ""), zoSafeString(value, ""))) {
    errno = EINVAL;
    return -1;
  }
  ZoObList *found = find_section(profile, section);
  if (found != nullptr) {
    if (ZoProfileEntry *entry = find_entry(profile, found, key)) {
      // Copy before releasing: `value` may be the very string being replaced.
      bool ok = true;
      zoString copy = copy_of(zoSafeString(value, ""), ok);
      if (!ok) return -1;
      zoFreeString(&entry->value);
      entry->value = copy;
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
  if (!add_entry(found, zoSafeString(key, ""), zoSafeString(value, ""))) {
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
    if (zoIsEmptyString(fileName) == 0) {
      errno = EINVAL;
      return nullptr;
    }
    if (std::strlen(fileName) >= ZO_MAX_PATH) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    auto *profile = static_cast<ZoProfile *>(std::calloc(1, sizeof(ZoProfile)));
    if (profile == nullptr) return nullptr;
    profile->sections = zudiri::profile::new_indexed_list(true);
    if (profile->sections == nullptr || !load(profile, fileName)) {
      clear(profile);
      std::free(profile);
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
  ZoProfile *doomed = *profile;
  if (doomed->modified != 0) zudiri::guarded_void([&] { save(doomed); });
  clear(doomed);
  std::free(doomed);
  *profile = nullptr;
}

}  // extern "C"
