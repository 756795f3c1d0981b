// zu profile ...: one value or one line of a profile file, or the whole file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "zudiri.hpp"

namespace zu {
namespace {

constexpr const char *kHelp =
    "usage: zu profile get FILE SECTION KEY [--default VALUE]\n"
    "       zu profile set FILE SECTION KEY VALUE|-\n"
    "       zu profile get-long FILE SECTION KEY [--default N]\n"
    "       zu profile set-long FILE SECTION KEY N\n"
    "       zu profile del FILE SECTION [KEY]\n"
    "       zu profile sections FILE [--format=lines|json] [-z]\n"
    "       zu profile keys FILE SECTION [--format=lines|json] [-z]\n"
    "       zu profile dump FILE [--format=ini|lines|json] [-z]\n"
    "       zu profile add-line FILE TEXT|-     (appends TEXT unless a line equals it)\n"
    "       zu profile del-line FILE TEXT|-     (deletes the first line equal to TEXT)\n"
    "Sections and keys match ignoring ASCII case. 'get' and 'get-long' exit 1 when\n"
    "the key is missing and no default is given, when a value is longer than the\n"
    "254 characters the file functions read, and ('get-long') when it is not a\n"
    "whole number. 'del' removes a key, or the whole section with every line up\n"
    "to the next header; the file's other lines stay as they are.\n"
    "'dump' lines are '[SECTION] KEY=VALUE'; -z ends each line with NUL, not LF.\n"
    "'del-line' exits 1 when no line matches.\n";

// Stands in for "no default" so that a missing key can be told from "k=".
constexpr const char *kMissing = "\x01zu-missing\x01";
// The longest value the file functions hand back whole.
constexpr size_t kValueLimit = 254;

bool same_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// True when the file holds a line for KEY whose value goes on past VALUE,
// because the line was longer than the file functions read.
bool value_was_cut(const std::string &file, const std::string &key, const std::string &value) {
  std::FILE *in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return false;
  std::string text;
  char block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
  std::fclose(in);
  // Only lines longer than the file functions read can have been cut.
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.size() <= kValueLimit || line.size() < key.size()) continue;
    auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!same_ascii_case(line.substr(0, key.size()), key)) continue;
    std::string_view full = trimmed(line.substr(equals + 1));
    if (full.size() > value.size() && full.substr(0, value.size()) == value) return true;
  }
  return false;
}

// The value of KEY as the file functions read it; false (with a message
// printed) when the file or the key is missing or the value was cut.
struct Lookup {
  bool found = false;
  std::string value;
};

int lookup(const std::vector<std::string> &args, Lookup &result) {
  if (zoIsFileExist(args[0].c_str()) != 0) return fail_errno(args[0], "cannot be read");
  std::vector<char> buffer(1024, '\0');
  zoGetProfileStr(args[0].c_str(), args[1].c_str(), args[2].c_str(), buffer.data(), kMissing);
  result.value = buffer.data();
  result.found = result.value != kMissing;
  if (result.found && value_was_cut(args[0], args[2], result.value))
    return fail(args[0], "the value of '" + args[2] + "' in section '" + args[1] +
                             "' is longer than 254 characters and was cut");
  return kOk;
}

int missing_key(const std::vector<std::string> &args) {
  return fail(args[0], "no key '" + args[2] + "' in section '" + args[1] + "'");
}

int get(std::vector<std::string> &args) {
  Options options(args, {{"default", 'd', true}});
  expect_count(args, 3, 3);
  Lookup found;
  if (int rc = lookup(args, found); rc != kOk) return rc;
  if (!found.found) {
    if (!options.has("default")) return missing_key(args);
    found.value = options.get("default");
  }
  std::cout << found.value << "\n";
  return kOk;
}

int set(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 4, 4);
  std::string value = text_argument(args[3]);
  errno = 0;
  if (zoSetProfileStr(args[0].c_str(), args[1].c_str(), args[2].c_str(), value.c_str()) != 0)
    return fail_errno(args[0], "the key line is longer than a profile line may be");
  return kOk;
}

// A whole decimal number in 32 bits, as zoSetProfileLong writes them.
bool parse_long(const std::string &text, int32_t &value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

int get_long(std::vector<std::string> &args) {
  Options options(args, {{"default", 'd', true}});
  expect_count(args, 3, 3);
  int32_t value = 0;
  if (options.has("default") && !parse_long(options.get("default"), value))
    throw UsageError{"not a number: '" + options.get("default") + "'"};
  Lookup found;
  if (int rc = lookup(args, found); rc != kOk) return rc;
  if (!found.found && !options.has("default")) return missing_key(args);
  if (found.found && !parse_long(found.value, value))
    return fail(args[0], "the value of '" + args[2] + "' in section '" + args[1] +
                             "' is not a number: '" + found.value + "'");
  std::cout << value << "\n";
  return kOk;
}

int set_long(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 4, 4);
  int value = to_int(args[3]);
  errno = 0;
  if (zoSetProfileLong(args[0].c_str(), args[1].c_str(), args[2].c_str(), value) != 0)
    return fail_errno(args[0], "the key line is longer than a profile line may be");
  return kOk;
}

int add_line(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  std::string text = text_argument(args[1]);
  errno = 0;
  int rc = zoAddProfileStr(args[0].c_str(), "%s", text.c_str());
  if (rc == -1) return fail_errno(args[0], "the line is longer than 255 characters");
  return kOk;  // -2: the line is there already, which is what was asked for
}

int del_line(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  std::string text = text_argument(args[1]);
  errno = 0;
  int rc = zoDelProfileStr(args[0].c_str(), "%s", text.c_str());
  if (rc == -2) return fail(args[0], "no line equals '" + text + "'");
  if (rc != 0) return fail_errno(args[0], "the line is longer than 255 characters");
  return kOk;
}

// ---- whole-profile views -------------------------------------------------

enum class Format { kIni, kLines, kJson };

struct View {
  Format format;
  char end;  // ends each line of the lines format
};

View view_options(std::vector<std::string> &args, Format fallback, bool ini_allowed) {
  Options options(args, {{"format", 'f', true}, {"null", 'z', false}});
  View view{fallback, options.has("null") ? '\0' : '\n'};
  if (options.has("null")) view.format = Format::kLines;
  if (options.has("format")) {
    std::string name = options.get("format");
    if (name == "lines") {
      view.format = Format::kLines;
    } else if (name == "json") {
      view.format = Format::kJson;
    } else if (name == "ini" && ini_allowed) {
      view.format = Format::kIni;
    } else {
      throw UsageError{"unknown format '" + name + "'"};
    }
    if (options.has("null") && view.format != Format::kLines)
      throw UsageError{"-z goes with the lines format only"};
  }
  return view;
}

// A JSON string for any bytes: UTF-8 passes through, every byte that is not
// part of a well-formed sequence becomes the code point of the same number.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  char escape[8];
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      const char *named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
      if (named == nullptr) {
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        named = escape;
      }
      out += named;
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = c >= 0xc2 && c <= 0xdf   ? 2
                    : c >= 0xe0 && c <= 0xef ? 3
                    : c >= 0xf0 && c <= 0xf4 ? 4
                                             : 0;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    if (valid && length >= 3) {
      auto second = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xe0 && second < 0xa0) valid = false;  // overlong
      if (c == 0xed && second > 0x9f) valid = false;  // surrogate
      if (c == 0xf0 && second < 0x90) valid = false;  // overlong
      if (c == 0xf4 && second > 0x8f) valid = false;  // beyond U+10FFFF
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++i;
    }
  }
  return out + "\"";
}

int open_for_view(const std::string &file, zudiri::Profile &profile) {
  errno = 0;
  profile = zudiri::open_profile(file);
  if (!profile) return fail_errno(file, "cannot be read as a profile");
  return kOk;
}

template <typename Visit>
void each_section(ZoProfile *profile, Visit visit) {
  ZoObList *sections = profile->sections;
  for (ZoObListNode *node = sections->GetHead(sections); node != nullptr;
       node = sections->GetNext(sections, node)) {
    auto *section = static_cast<ZoObList *>(sections->GetData(sections, node));
    if (section != nullptr) visit(section);
  }
}

template <typename Visit>
void each_entry(ZoObList *section, Visit visit) {
  for (ZoObListNode *node = section->GetHead(section); node != nullptr;
       node = section->GetNext(section, node)) {
    auto *entry = static_cast<ZoProfileEntry *>(section->GetData(section, node));
    if (entry != nullptr) visit(zoSafeString(entry->key, ""), zoSafeString(entry->value, ""));
  }
}

void print_names(const std::vector<std::string> &names, const View &view) {
  if (view.format == Format::kJson) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + json_string(names[i]);
    std::cout << out << "]\n";
    return;
  }
  for (const auto &name : names) std::cout << name << view.end;
}

int sections(std::vector<std::string> &args) {
  View view = view_options(args, Format::kLines, false);
  expect_count(args, 1, 1);
  zudiri::Profile profile;
  if (int rc = open_for_view(args[0], profile); rc != kOk) return rc;
  std::vector<std::string> names;
  each_section(profile.get(),
               [&](ZoObList *section) { names.push_back(section->GetName(section)); });
  print_names(names, view);
  return kOk;
}

int keys(std::vector<std::string> &args) {
  View view = view_options(args, Format::kLines, false);
  expect_count(args, 2, 2);
  zudiri::Profile profile;
  if (int rc = open_for_view(args[0], profile); rc != kOk) return rc;
  ZoObList *found = nullptr;
  each_section(profile.get(), [&](ZoObList *section) {
    if (found == nullptr && same_ascii_case(section->GetName(section), args[1])) found = section;
  });
  if (found == nullptr) return fail(args[0], "no section '" + args[1] + "'");
  std::vector<std::string> names;
  each_entry(found, [&](const char *key, const char *) { names.push_back(key); });
  print_names(names, view);
  return kOk;
}

int dump(std::vector<std::string> &args) {
  View view = view_options(args, Format::kIni, true);
  expect_count(args, 1, 1);
  zudiri::Profile profile;
  if (int rc = open_for_view(args[0], profile); rc != kOk) return rc;
  std::string out;
  bool first_section = true;
  each_section(profile.get(), [&](ZoObList *section) {
    std::string name = section->GetName(section);
    if (view.format == Format::kIni) out += "[" + name + "]\n";
    if (view.format == Format::kJson) {
      out += std::string(first_section ? "" : ",") + "{\"section\":" + json_string(name) +
             ",\"entries\":[";
    }
    bool first_entry = true;
    each_entry(section, [&](const char *key, const char *value) {
      if (view.format == Format::kIni) out += std::string(key) + "=" + value + "\n";
      if (view.format == Format::kLines)
        out += "[" + name + "] " + key + "=" + value + std::string(1, view.end);
      if (view.format == Format::kJson) {
        out += std::string(first_entry ? "" : ",") + "{\"key\":" + json_string(key) +
               ",\"value\":" + json_string(value) + "}";
      }
      first_entry = false;
    });
    if (view.format == Format::kJson) out += "]}";
    first_section = false;
  });
  if (view.format == Format::kJson) out = "[" + out + "]\n";
  std::cout << out;
  return kOk;
}

// ---- deleting ------------------------------------------------------------

void free_entry(ZoProfileEntry *entry) {
  if (entry == nullptr) return;
  zoFreeString(&entry->key);
  zoFreeString(&entry->value);
  std::free(entry);
}

int del(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 3);
  const std::string &file = args[0], &name = args[1];
  zudiri::Profile profile;
  if (int rc = open_for_view(file, profile); rc != kOk) return rc;
  ZoObList *sections = profile->sections;
  int removed = 0;
  std::vector<ZoObList *> doomed_sections;
  each_section(profile.get(), [&](ZoObList *section) {
    if (!same_ascii_case(section->GetName(section), name)) return;
    if (args.size() == 2) {
      doomed_sections.push_back(section);
      return;
    }
    std::vector<ZoProfileEntry *> doomed;
    for (ZoObListNode *node = section->GetHead(section); node != nullptr;
         node = section->GetNext(section, node)) {
      auto *entry = static_cast<ZoProfileEntry *>(section->GetData(section, node));
      if (entry != nullptr && same_ascii_case(zoSafeString(entry->key, ""), args[2]))
        doomed.push_back(entry);
    }
    for (auto *entry : doomed)
      free_entry(static_cast<ZoProfileEntry *>(section->Remove(section, entry)));
    removed += static_cast<int>(doomed.size());
  });
  for (ZoObList *section : doomed_sections) {
    sections->Remove(sections, section);
    while (section->GetCount(section) > 0)
      free_entry(static_cast<ZoProfileEntry *>(section->RemoveAt(section, 0)));
    zoFreeObList(&section);
    ++removed;
  }
  if (removed == 0) {
    if (args.size() == 2) return fail(file, "no section '" + name + "'");
    return missing_key(args);
  }
  profile->modified = 1;
  // The release writes the removals, and says through errno how it went.
  errno = 0;
  profile.reset();
  if (errno != 0) return fail_errno(file, "the file could not be rewritten");
  return kOk;
}

int profile(std::vector<std::string> &args) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  std::string sub = args[0];
  if (sub == "--help" || sub == "-h") throw HelpRequest{};
  args.erase(args.begin());
  if (sub == "get") return get(args);
  if (sub == "set") return set(args);
  if (sub == "get-long") return get_long(args);
  if (sub == "set-long") return set_long(args);
  if (sub == "del") return del(args);
  if (sub == "sections") return sections(args);
  if (sub == "keys") return keys(args);
  if (sub == "dump") return dump(args);
  if (sub == "add-line") return add_line(args);
  if (sub == "del-line") return del_line(args);
  throw UsageError{"unknown subcommand '" + sub + "'"};
}

}  // namespace

const std::vector<Command> &profile_commands() {
  static const std::vector<Command> commands = {
      {"profile", "read or change profile files (get, set, del, keys, dump, ...)", kHelp, profile},
  };
  return commands;
}

}  // namespace zu
