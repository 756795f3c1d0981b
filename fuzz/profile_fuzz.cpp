// The profile object and the file functions read the same bytes: neither
// crashes, and where the file names nothing twice both give the same value
// for every key of every section.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "zudiri.h"

namespace {

const std::string &scratch_file() {
  static const std::string path = [] {
    char name[] = "/tmp/zudiri-profile-fuzz-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

std::string folded(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trimmed(std::string_view text) {
  auto removable = [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b >= 1 && b <= 0x20) || b == 0x7f;
  };
  while (!text.empty() && removable(text.front())) text.remove_prefix(1);
  while (!text.empty() && removable(text.back())) text.remove_suffix(1);
  return text;
}

// Whether the two readers are held to agree on this file: short lines, no
// NUL, no name twice (a section, or within a section a key or a line without
// '=' that reads as one), and no key or section name that merely differs in
// what the file functions see of it.
bool comparable(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::set<std::string> sections, keys;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.size() > 200) return false;
    if (line.empty()) continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = name.substr(0, name.find_first_of("]\r\n"));
      if (!sections.insert(folded(name)).second) return false;
      keys.clear();
      continue;
    }
    if (line.front() == ';' || line.front() == '#') continue;
    size_t equals = line.find('=');
    std::string_view key = trimmed(line.substr(0, equals));
    if (equals == std::string_view::npos && key.empty()) continue;
    if (!keys.insert(folded(key)).second) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = scratch_file();
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  ZoProfile *profile = zoNewProfile(path.c_str());
  if (profile == nullptr) std::abort();  // a regular file always loads
  bool compare = comparable(std::string_view(reinterpret_cast<const char *>(data), size));
  const char *const kDefault = "\001default";
  ZoObList *sections = profile->sections;
  for (ZoObListNode *s = sections->head.next; s != &sections->tail; s = s->next) {
    auto *section = static_cast<ZoObList *>(s->data);
    const char *name = section->GetName(section);
    if (std::strpbrk(name, "\r\n") != nullptr) std::abort();  // never a line end in a name
    int32_t count = profile->GetKeyCount(profile, name);
    for (int32_t i = 0; i < count; ++i) {
      ZoProfileEntry *entry = profile->GetKeyAt(profile, name, i);
      if (entry == nullptr) std::abort();
      const char *key = zoSafeString(entry->key, "");
      const char *value = profile->GetString(profile, name, key, kDefault);
      char buffer[256];
      zoGetProfileStr(path.c_str(), name, key, buffer, kDefault);
      if (!compare) continue;
      // An empty value reads as the default in the object, as "" on disk.
      std::string expected = value == kDefault ? "" : value;
      if (std::strcmp(buffer, expected.c_str()) != 0 && std::strcmp(buffer, kDefault) != 0)
        std::abort();
      if (std::strcmp(buffer, kDefault) == 0 && value != kDefault) std::abort();
    }
  }
  zoFreeProfile(&profile);
  return 0;
}
