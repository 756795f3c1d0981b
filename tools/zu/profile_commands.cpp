// zu profile ...: one value or one line of a profile file, or the whole file.
#include <cstdio>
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
    "       zu profile add-line FILE TEXT|-     (appends TEXT unless a line equals it)\n"
    "       zu profile del-line FILE TEXT|-     (deletes the first line equal to TEXT)\n"
    "       zu profile dump FILE\n"
    "Sections and keys match ignoring ASCII case. 'get' exits 1 when the key is\n"
    "missing and no default is given; 'del-line' exits 1 when no line matches.\n";

// Stands in for "no default" so that a missing key can be told from "k=".
constexpr const char *kMissing = "\x01zu-missing\x01";

int get(std::vector<std::string> &args) {
  std::string fallback = take_option(args, "--default");
  bool has_default = !fallback.empty();
  expect_count(args, 3, 3);
  if (zoIsFileExist(args[0].c_str()) != 0) return fail(args[0], last_error());
  std::vector<char> buffer(std::max<size_t>(1024, fallback.size() + 1), '\0');
  zoGetProfileStr(args[0].c_str(), args[1].c_str(), args[2].c_str(), buffer.data(),
                  has_default ? fallback.c_str() : kMissing);
  std::string value(buffer.data());
  if (value == kMissing)
    return fail(args[0], "no key '" + args[2] + "' in section '" + args[1] + "'");
  std::cout << value << "\n";
  return kOk;
}

int set(std::vector<std::string> &args) {
  expect_count(args, 4, 4);
  std::string value = text_argument(args[3]);
  if (zoSetProfileStr(args[0].c_str(), args[1].c_str(), args[2].c_str(), value.c_str()) != 0)
    return fail(args[0], last_error());
  return kOk;
}

int get_long(std::vector<std::string> &args) {
  std::string fallback = take_option(args, "--default");
  expect_count(args, 3, 3);
  int value = zoGetProfileLong(args[0].c_str(), args[1].c_str(), args[2].c_str(),
                               fallback.empty() ? 0 : to_int(fallback));
  std::cout << value << "\n";
  return kOk;
}

int set_long(std::vector<std::string> &args) {
  expect_count(args, 4, 4);
  int value = to_int(args[3]);
  if (zoSetProfileLong(args[0].c_str(), args[1].c_str(), args[2].c_str(), value) != 0)
    return fail(args[0], last_error());
  return kOk;
}

int add_line(std::vector<std::string> &args) {
  expect_count(args, 2, 2);
  std::string text = text_argument(args[1]);
  int rc = zoAddProfileStr(args[0].c_str(), "%s", text.c_str());
  if (rc == -1) return fail(args[0], last_error());
  return kOk;  // -2: the line is there already, which is what was asked for
}

int del_line(std::vector<std::string> &args) {
  expect_count(args, 2, 2);
  std::string text = text_argument(args[1]);
  int rc = zoDelProfileStr(args[0].c_str(), "%s", text.c_str());
  if (rc == -2) return fail(args[0], "no line equals '" + text + "'");
  if (rc != 0) return fail(args[0], last_error());
  return kOk;
}

int dump(std::vector<std::string> &args) {
  expect_count(args, 1, 1);
  zudiri::Profile profile = zudiri::open_profile(args[0]);
  if (!profile) return fail(args[0], last_error());
  ZoObList *sections = profile->sections;
  for (ZoObListNode *node = sections->GetHead(sections); node != nullptr;
       node = sections->GetNext(sections, node)) {
    auto *section = static_cast<ZoObList *>(sections->GetData(sections, node));
    if (section == nullptr) continue;
    std::cout << "[" << section->GetName(section) << "]\n";
    for (ZoObListNode *line = section->GetHead(section); line != nullptr;
         line = section->GetNext(section, line)) {
      auto *entry = static_cast<ZoProfileEntry *>(section->GetData(section, line));
      if (entry == nullptr) continue;
      std::cout << zoSafeString(entry->key, "") << "=" << zoSafeString(entry->value, "") << "\n";
    }
  }
  return kOk;
}

int profile(std::vector<std::string> &args) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  std::string sub = args[0];
  args.erase(args.begin());
  if (sub == "get") return get(args);
  if (sub == "set") return set(args);
  if (sub == "get-long") return get_long(args);
  if (sub == "set-long") return set_long(args);
  if (sub == "add-line") return add_line(args);
  if (sub == "del-line") return del_line(args);
  if (sub == "dump") return dump(args);
  throw UsageError{"unknown subcommand '" + sub + "'"};
}

}  // namespace

const std::vector<Command> &profile_commands() {
  static const std::vector<Command> commands = {
      {"profile", "read or change profile files (get, set, add-line, dump, ...)", kHelp, profile},
  };
  return commands;
}

}  // namespace zu
