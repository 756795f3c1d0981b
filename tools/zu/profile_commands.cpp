// zu profile ...: one value or one line of a profile file, or the whole file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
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
    "Sections and keys match ignoring ASCII case. FILE '-' is standard input for\n"
    "get, get-long, sections, keys and dump. Failures (exit 1) name the cause: a\n"
    "missing or unreadable file, a directory, a missing section or key, a value\n"
    "too long. Run 'zu profile SUBCOMMAND --help' for one subcommand.\n";

constexpr const char *kGetHelp =
    "usage: zu profile get FILE SECTION KEY [--default VALUE]\n"
    "Prints the value of KEY in SECTION; FILE '-' reads standard input.\n"
    "Exit 1 when FILE cannot be read, when the section or the key is missing and\n"
    "no default is given, and when the value is longer than the 254 characters\n"
    "the file functions read (a cut value is never printed). With --default, a\n"
    "missing file, section or key prints VALUE; a file that is there but cannot\n"
    "be read still fails.\n";
constexpr const char *kSetHelp =
    "usage: zu profile set FILE SECTION KEY VALUE|-\n"
    "Sets the value (VALUE '-' reads it from standard input), rewriting the file\n"
    "through a work file; every other line stays. The file is created when\n"
    "missing. KEY=VALUE holds at most 252 characters, a section name 251.\n";
constexpr const char *kGetLongHelp =
    "usage: zu profile get-long FILE SECTION KEY [--default N]\n"
    "Prints the value as a whole number in 32 bits; exit 1 when it is not one.\n"
    "FILE '-' and --default as for 'zu profile get'.\n";
constexpr const char *kSetLongHelp =
    "usage: zu profile set-long FILE SECTION KEY N\n"
    "Sets a whole number, as 'zu profile set' sets a value.\n";
constexpr const char *kDelHelp =
    "usage: zu profile del FILE SECTION [KEY]\n"
    "Removes every line of KEY in the section, or the whole section with every\n"
    "line up to the next header; the file's other lines stay as they are.\n"
    "Exit 1 when there is nothing to remove.\n";
constexpr const char *kSectionsHelp =
    "usage: zu profile sections FILE [--format=lines|json] [-z]\n"
    "The section names in file order; FILE '-' reads standard input.\n"
    "-z ends each name with NUL. In JSON a name that is not UTF-8 is an object\n"
    "{\"text\": NAME with U+FFFD for each stray byte, \"hex\": its bytes}.\n";
constexpr const char *kKeysHelp =
    "usage: zu profile keys FILE SECTION [--format=lines|json] [-z]\n"
    "The keys of the first section of that name; FILE '-' reads standard input.\n"
    "-z and JSON as for 'zu profile sections'.\n";
constexpr const char *kDumpHelp =
    "usage: zu profile dump FILE [--format=ini|lines|json] [-z]\n"
    "Everything the library reads from FILE ('-': standard input). 'lines' are\n"
    "'[SECTION] KEY=VALUE'; -z ends each line with NUL, not LF. JSON is an array\n"
    "of {\"section\":S,\"entries\":[{\"key\":K,\"value\":V},...]}; a text that is\n"
    "not UTF-8 is an object {\"text\": it with U+FFFD for each stray byte,\n"
    "\"hex\": its bytes in hex} in place of the string.\n";
constexpr const char *kAddLineHelp =
    "usage: zu profile add-line FILE TEXT|-\n"
    "Appends TEXT (at most 255 characters) unless a line equals it, ignoring\n"
    "ASCII case.\n";
constexpr const char *kDelLineHelp =
    "usage: zu profile del-line FILE TEXT|-\n"
    "Deletes the first line equal to TEXT, ignoring ASCII case; exit 1 when none\n"
    "does.\n";

// Stands in for "no default" so that a missing key can be told from "k=".
constexpr const char *kMissing = "\x01zu-missing\x01";
// A profile line is read in pieces of this many characters: longer lines
// are refused, and only so much of a value is read.
constexpr size_t kLineLimit = 255;
// The longest value the file functions hand back whole.
constexpr size_t kValueLimit = kLineLimit - 1;
// What "KEY=VALUE" and "[SECTION]" may hold besides '=', the brackets and
// a CR LF line end.
constexpr size_t kKeyLineLimit = kLineLimit - 3;
constexpr size_t kSectionLimit = kLineLimit - 4;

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

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// "WHAT is N characters, M longer than LIMIT, the most WHERE"
std::string too_long(const std::string &what, size_t length, size_t limit, const char *where) {
  return what + " " + std::to_string(length) + " characters, " + std::to_string(length - limit) +
         " longer than " + std::to_string(limit) + ", the most " + where;
}

// ---- causes ----------------------------------------------------------------

// Why the library could not read or write PATH, from the errno it left. It
// refuses whatever is not a regular file with EINVAL, unopened; the kind of
// file tells the user more.
std::string cause(const std::string &path, int error, bool reading) {
  if (error == EINVAL || error == EISDIR) {
    if (zoIsDirExist(path.c_str()) == 0) return std::strerror(EISDIR);
    if (zoIsFileExist(path.c_str()) == 0)
      return reading ? "not a regular file (a FIFO, device or socket; '-' reads standard input)"
                     : "not a regular file (a FIFO, device or socket)";
  }
  if (error == 0) return reading ? "cannot be read as a profile" : "could not be rewritten";
  return std::strerror(error);
}

// Why the library refused to write this key line, when the text is the
// reason (EINVAL); empty when it is not.
std::string refused_key_line(std::string_view section, std::string_view key,
                             std::string_view value) {
  if (has_line_break(section)) return "the section name holds a line break";
  if (section.find(']') != std::string_view::npos) return "a section name cannot hold ']'";
  if (section.size() > kSectionLimit)
    return too_long("the section name is", section.size(), kSectionLimit, "a header holds");
  if (has_line_break(key)) return "the key holds a line break";
  if (has_line_break(value)) return "the value holds a line break";
  if (key.find('=') != std::string_view::npos) return "a key cannot hold '='";
  if (!key.empty() && (key.front() == ';' || key.front() == '#' || key.front() == '['))
    return "a key cannot begin with ';', '#' or '['";
  if (key.size() + value.size() > kKeyLineLimit)
    return too_long("the key and the value together are", key.size() + value.size(), kKeyLineLimit,
                    "a key line holds");
  return {};
}

std::string refused_line(std::string_view text) {
  if (has_line_break(text)) return "the line holds a line break";
  if (text.size() > kLineLimit)
    return too_long("the line is", text.size(), kLineLimit, "a profile line holds");
  return {};
}

int write_failed(const std::string &file, int error, const std::string &refusal) {
  if (error == EINVAL && !refusal.empty()) return fail(file, refusal);
  return fail(file, cause(file, error, false));
}

// Standard input can be read, never written back.
void expect_writable(const std::string &file) {
  if (file == "-")
    throw UsageError{"standard input cannot be changed; name a file ('./-' for one named '-')"};
}

// ---- reading -----------------------------------------------------------------

// The file a reading command hands the library: FILE itself, or for "-" a
// copy of standard input in a directory of its own that only this user can
// enter, removed when done (the library reads files only).
class Source {
 public:
  explicit Source(const std::string &file) : name_(file), path_(file) {
    if (file == "-") {
      name_ = "standard input";
      copy_standard_input();
    }
  }
  ~Source() {
    if (!directory_.empty()) zoRemoveDirectory(directory_.c_str());
  }
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  // What the library reads, and what messages call it.
  const std::string &path() const { return path_; }
  const std::string &name() const { return name_; }
  // kOk, or kFailed after saying why standard input could not be copied.
  int status() const { return failure_.empty() ? kOk : fail(name_, failure_); }

 private:
  void copy_standard_input() {
    char temp[ZO_MAX_PATH];
    errno = 0;
    if (zoGetTempName(nullptr, "zu", temp) == nullptr) return refuse("no temporary name", errno);
    std::error_code ec;
    if (!std::filesystem::create_directory(temp, ec))
      return refuse(std::string(temp), ec ? ec.value() : EEXIST);
    directory_ = temp;
    // Private before anything is in it: no one else can have it open.
    std::filesystem::permissions(temp, std::filesystem::perms::owner_all, ec);
    if (ec) return refuse(directory_, ec.value());
    path_ = directory_ + "/standard-input.ini";
    errno = 0;
    zudiri::File copy(zoNewFile(path_.c_str(), "wbx"));
    if (!copy) return refuse(path_, errno);
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) {
      errno = 0;
      if (copy->Write(copy.get(), block, static_cast<int32_t>(n)) != static_cast<int32_t>(n))
        return refuse(path_, errno);
    }
    if (std::ferror(stdin) != 0) return refuse("reading", errno);
    errno = 0;
    if (copy->Flush(copy.get()) != 0) return refuse(path_, errno);
  }
  void refuse(const std::string &what, int error) {
    failure_ = error != 0 ? what + ": " + std::strerror(error) : what + ": failed";
  }

  std::string name_, path_, directory_, failure_;
};

// Loads the profile; 0, or the errno the library left.
int load(const Source &source, zudiri::Profile &profile) {
  errno = 0;
  profile.reset(zoNewProfile(source.path().c_str()));
  return profile ? 0 : errno;
}

int cannot_read(const Source &source, int error) {
  return fail(source.name(), cause(source.path(), error, true));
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

// The first section of that name, or null.
ZoObList *find_section(ZoProfile *profile, std::string_view name) {
  ZoObList *found = nullptr;
  each_section(profile, [&](ZoObList *section) {
    if (found == nullptr && same_ascii_case(section->GetName(section), name)) found = section;
  });
  return found;
}

int no_section(const std::string &file, const std::string &section) {
  return fail(file, "no section '" + section + "'");
}

int no_key(const std::string &file, const std::string &section, const std::string &key) {
  return fail(file, "no key '" + key + "' in section '" + section + "'");
}

// Says which of section and key is missing.
int missing(const std::string &file, ZoProfile *profile, const std::string &section,
            const std::string &key) {
  if (find_section(profile, section) == nullptr) return no_section(file, section);
  return no_key(file, section, key);
}

// The length of the value of KEY in the file when it goes on past VALUE,
// because the line was longer than the file functions read; else 0.
size_t cut_length(const std::string &file, const std::string &key, const std::string &value) {
  std::FILE *in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return 0;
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
    if (full.size() > value.size() && full.substr(0, value.size()) == value) return full.size();
  }
  return 0;
}

// The value of KEY as the file functions read it, or the default.
struct Lookup {
  bool found = false;
  std::string value;
};

// kOk with the value or the default in `result`; else kFailed after a
// message naming the cause. A missing file, section or key takes the
// default; a file that is there but cannot be read never does.
int lookup(const Source &source, const std::vector<std::string> &args, const Options &options,
           Lookup &result) {
  const std::string &section = args[1], &key = args[2];
  std::vector<char> buffer(1024, '\0');
  errno = 0;
  zoGetProfileStr(source.path().c_str(), section.c_str(), key.c_str(), buffer.data(), kMissing);
  const int read_error = errno;
  result.value = buffer.data();
  result.found = result.value != kMissing;
  if (result.found) {
    if (size_t length = cut_length(source.path(), key, result.value); length != 0)
      return fail(source.name(),
                  too_long("the value of '" + key + "' in section '" + section + "' is", length,
                           kValueLimit, "the file functions read"));
    return kOk;
  }
  bool fallback = options.has("default");
  result.value = options.get("default");
  // The file functions answer a file they cannot read as a missing key; the
  // object, loading it, says which it was.
  zudiri::Profile profile;
  int error = load(source, profile);
  if (!profile && error == ENAMETOOLONG) {
    // The object keeps to shorter paths than the file functions take: there
    // the errno of the lookup tells, unless it is one a step that went on
    // left behind.
    error = read_error == ENOENT && zoIsFileExist(source.path().c_str()) == 0 ? 0 : read_error;
    if (error == 0) return fallback ? kOk : no_key(source.name(), section, key);
  }
  if (!profile) {
    if (error == ENOENT && fallback) return kOk;
    return cannot_read(source, error);
  }
  return fallback ? kOk : missing(source.name(), profile.get(), section, key);
}

int get(std::vector<std::string> &args) {
  Options options(args, {{"default", 'd', true}});
  expect_operands(args, {"FILE", "SECTION", "KEY"});
  Source source(args[0]);
  if (int rc = source.status(); rc != kOk) return rc;
  Lookup found;
  if (int rc = lookup(source, args, options, found); rc != kOk) return rc;
  std::cout << found.value << "\n";
  return kOk;
}

int set(std::vector<std::string> &args) {
  Options options(args, {});
  expect_operands(args, {"FILE", "SECTION", "KEY", "VALUE"});
  expect_writable(args[0]);
  std::string value = text_argument(args[3]);
  errno = 0;
  if (zoSetProfileStr(args[0].c_str(), args[1].c_str(), args[2].c_str(), value.c_str()) != 0)
    return write_failed(args[0], errno, refused_key_line(args[1], args[2], value));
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
  expect_operands(args, {"FILE", "SECTION", "KEY"});
  int32_t value = 0;
  if (options.has("default") && !parse_long(options.get("default"), value))
    throw UsageError{"not a number: '" + options.get("default") + "'"};
  Source source(args[0]);
  if (int rc = source.status(); rc != kOk) return rc;
  Lookup found;
  if (int rc = lookup(source, args, options, found); rc != kOk) return rc;
  if (found.found && !parse_long(found.value, value))
    return fail(source.name(), "the value of '" + args[2] + "' in section '" + args[1] +
                                   "' is not a number: '" + found.value + "'");
  std::cout << value << "\n";
  return kOk;
}

int set_long(std::vector<std::string> &args) {
  Options options(args, {});
  expect_operands(args, {"FILE", "SECTION", "KEY", "N"});
  expect_writable(args[0]);
  int value = to_int(args[3]);
  errno = 0;
  if (zoSetProfileLong(args[0].c_str(), args[1].c_str(), args[2].c_str(), value) != 0)
    return write_failed(args[0], errno, refused_key_line(args[1], args[2], std::to_string(value)));
  return kOk;
}

int add_line(std::vector<std::string> &args) {
  Options options(args, {});
  expect_operands(args, {"FILE", "TEXT"});
  expect_writable(args[0]);
  std::string text = text_argument(args[1]);
  errno = 0;
  int rc = zoAddProfileStr(args[0].c_str(), "%s", text.c_str());
  if (rc == -1) return write_failed(args[0], errno, refused_line(text));
  return kOk;  // -2: the line is there already, which is what was asked for
}

int del_line(std::vector<std::string> &args) {
  Options options(args, {});
  expect_operands(args, {"FILE", "TEXT"});
  expect_writable(args[0]);
  std::string text = text_argument(args[1]);
  errno = 0;
  int rc = zoDelProfileStr(args[0].c_str(), "%s", text.c_str());
  if (rc == -2) {
    // The library answers a missing file as a missing line.
    errno = 0;
    if (zoIsFileExist(args[0].c_str()) != 0) return write_failed(args[0], errno, {});
    return fail(args[0], "no line equals '" + text + "'");
  }
  if (rc != 0) return write_failed(args[0], errno, refused_line(text));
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

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t utf8_sequence(std::string_view text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  size_t length = c < 0x80                 ? 1
                  : c >= 0xc2 && c <= 0xdf ? 2
                  : c >= 0xe0 && c <= 0xef ? 3
                  : c >= 0xf0 && c <= 0xf4 ? 4
                                           : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  if (length >= 3) {
    auto second = static_cast<unsigned char>(text[i + 1]);
    if (c == 0xe0 && second < 0xa0) return 0;  // overlong
    if (c == 0xed && second > 0x9f) return 0;  // surrogate
    if (c == 0xf0 && second < 0x90) return 0;  // overlong
    if (c == 0xf4 && second > 0x8f) return 0;  // beyond U+10FFFF
  }
  return length;
}

// A JSON string of TEXT: UTF-8 passes through, each byte that is not part
// of a well-formed sequence becomes U+FFFD and clears `exact`.
std::string json_string(std::string_view text, bool &exact) {
  std::string out = "\"";
  char escape[8];
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      const char *named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
      if (named == nullptr) {
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        named = escape;
      }
      out += named;
      ++i;
    } else if (size_t length = utf8_sequence(text, i); length != 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\\ufffd";
      exact = false;
      ++i;
    }
  }
  return out + "\"";
}

// TEXT as JSON. A text that is not UTF-8 cannot be a JSON string without
// passing for another one (a byte E9 and "\u00e9" would read the same), so
// it becomes {"text": its string with U+FFFD, "hex": its bytes}.
std::string json_text(std::string_view text) {
  bool exact = true;
  std::string string = json_string(text, exact);
  if (exact) return string;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : text) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xf];
  }
  return "{\"text\":" + string + ",\"hex\":\"" + hex + "\"}";
}

// Loads the profile that FILE names (standard input for "-"); kOk, or
// kFailed after a message naming the cause.
int open_for_view(const Source &source, zudiri::Profile &profile) {
  if (int rc = source.status(); rc != kOk) return rc;
  if (int error = load(source, profile); !profile) return cannot_read(source, error);
  return kOk;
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
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ',';
      out += json_text(names[i]);
    }
    std::cout << out << "]\n";
    return;
  }
  for (const auto &name : names) std::cout << name << view.end;
}

int sections(std::vector<std::string> &args) {
  View view = view_options(args, Format::kLines, false);
  expect_operands(args, {"FILE"});
  Source source(args[0]);
  zudiri::Profile profile;
  if (int rc = open_for_view(source, profile); rc != kOk) return rc;
  std::vector<std::string> names;
  each_section(profile.get(),
               [&](ZoObList *section) { names.push_back(section->GetName(section)); });
  print_names(names, view);
  return kOk;
}

int keys(std::vector<std::string> &args) {
  View view = view_options(args, Format::kLines, false);
  expect_operands(args, {"FILE", "SECTION"});
  Source source(args[0]);
  zudiri::Profile profile;
  if (int rc = open_for_view(source, profile); rc != kOk) return rc;
  ZoObList *found = find_section(profile.get(), args[1]);
  if (found == nullptr) return no_section(source.name(), args[1]);
  std::vector<std::string> names;
  each_entry(found, [&](const char *key, const char *) { names.push_back(key); });
  print_names(names, view);
  return kOk;
}

int dump(std::vector<std::string> &args) {
  View view = view_options(args, Format::kIni, true);
  expect_operands(args, {"FILE"});
  Source source(args[0]);
  zudiri::Profile profile;
  if (int rc = open_for_view(source, profile); rc != kOk) return rc;
  std::string out;
  bool first_section = true;
  each_section(profile.get(), [&](ZoObList *section) {
    std::string name = section->GetName(section);
    if (view.format == Format::kIni) out += "[" + name + "]\n";
    if (view.format == Format::kJson) {
      out += std::string(first_section ? "" : ",") + "{\"section\":" + json_text(name) +
             ",\"entries\":[";
    }
    bool first_entry = true;
    each_entry(section, [&](const char *key, const char *value) {
      if (view.format == Format::kIni) out += std::string(key) + "=" + value + "\n";
      if (view.format == Format::kLines)
        out += "[" + name + "] " + key + "=" + value + std::string(1, view.end);
      if (view.format == Format::kJson) {
        out += std::string(first_entry ? "" : ",") + "{\"key\":" + json_text(key) +
               ",\"value\":" + json_text(value) + "}";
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

int del(std::vector<std::string> &args) {
  Options options(args, {});
  expect_operands(args, {"FILE", "SECTION", "KEY"}, 2);
  expect_writable(args[0]);
  const std::string &file = args[0], &name = args[1];
  Source source(file);
  zudiri::Profile profile;
  if (int rc = open_for_view(source, profile); rc != kOk) return rc;
  // The profile records its removals, so the save takes out only their lines.
  std::error_code ec;
  bool removed = args.size() == 2 ? profile.remove_section(name, ec)
                                  : profile.remove_everywhere(name, args[2], ec);
  if (ec) return write_failed(file, ec.value(), {});
  if (!removed) {
    if (args.size() == 2) return no_section(file, name);
    return missing(file, profile.get(), name, args[2]);
  }
  profile.save(ec);
  if (ec) return write_failed(file, ec.value(), {});
  return kOk;
}

struct Subcommand {
  const char *name;
  const char *help;
  int (*run)(std::vector<std::string> &args);
};

constexpr Subcommand kSubcommands[] = {
    {"get", kGetHelp, get},
    {"set", kSetHelp, set},
    {"get-long", kGetLongHelp, get_long},
    {"set-long", kSetLongHelp, set_long},
    {"del", kDelHelp, del},
    {"sections", kSectionsHelp, sections},
    {"keys", kKeysHelp, keys},
    {"dump", kDumpHelp, dump},
    {"add-line", kAddLineHelp, add_line},
    {"del-line", kDelLineHelp, del_line},
};

int profile(std::vector<std::string> &args) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  std::string name = args[0];
  if (name == "--help" || name == "-h") throw HelpRequest{};
  for (const Subcommand &sub : kSubcommands) {
    if (name != sub.name) continue;
    args.erase(args.begin());
    try {
      return sub.run(args);
    } catch (UsageError &error) {
      if (error.command.empty()) error.command = "profile " + name;
      throw;
    } catch (HelpRequest &request) {
      if (request.text.empty()) request.text = sub.help;
      throw;
    }
  }
  throw UsageError{"unknown subcommand '" + name + "'"};
}

}  // namespace

const std::vector<Command> &profile_commands() {
  static const std::vector<Command> commands = {
      {"profile", "read or change profile files (get, set, del, keys, dump, ...)", kHelp, profile},
  };
  return commands;
}

}  // namespace zu
