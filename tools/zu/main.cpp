// zu: the ZuDiri library from the shell. Every subcommand is a thin call
// into the library; data goes to standard output, errors to standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli.h"
#include "zudiri.h"

namespace zu {

int fail(std::string_view what, std::string_view reason) {
  std::cerr << "zu: " << what << ": " << reason << "\n";
  return kFailed;
}

std::string last_error() { return std::strerror(errno); }

std::string text_argument(const std::string &text) {
  if (text != "-") return text;
  std::string all{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  if (!all.empty() && all.back() == '\n') all.pop_back();
  if (!all.empty() && all.back() == '\r') all.pop_back();
  return all;
}

bool take_flag(std::vector<std::string> &args, std::string_view flag) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it == "--") break;
    if (*it == flag) {
      args.erase(it);
      return true;
    }
  }
  return false;
}

std::string take_option(std::vector<std::string> &args, std::string_view option) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (args[i] == option) {
      if (i + 1 >= args.size()) throw UsageError{std::string(option) + " needs a value"};
      std::string value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return value;
    }
  }
  return {};
}

void expect_count(const std::vector<std::string> &args, size_t min, size_t max) {
  if (args.size() < min) throw UsageError{"missing argument"};
  if (args.size() > max) throw UsageError{"too many arguments"};
}

int to_int(const std::string &text) {
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
    throw UsageError{"not a number: " + text};
  return static_cast<int>(value);
}

}  // namespace zu

namespace {

std::vector<const zu::Command *> all_commands() {
  std::vector<const zu::Command *> all;
  for (auto *family : {&zu::profile_commands(), &zu::text_commands(), &zu::file_commands()})
    for (const auto &command : *family) all.push_back(&command);
  return all;
}

void print_help() {
  std::cout << "usage: zu [--version] [--help] COMMAND [ARGS...]\n\n"
               "The ZuDiri utility library from the shell. Commands:\n\n";
  for (const auto *command : all_commands())
    std::printf("  %-10s %s\n", command->name, command->synopsis);
  std::cout << "\nRun 'zu COMMAND --help' for a command's arguments.\n"
               "Exit status: 0 success, 1 the library reported a failure, 2 bad usage.\n";
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    print_help();
    return zu::kUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_help();
    return zu::kOk;
  }
  if (args[0] == "--version") {
    std::cout << "zu " << ZU_VERSION << "\n";
    return zu::kOk;
  }
  for (const auto *command : all_commands()) {
    if (args[0] != command->name) continue;
    args.erase(args.begin());
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << command->help;
      return zu::kOk;
    }
    try {
      return command->run(args);
    } catch (const zu::UsageError &error) {
      std::cerr << "zu " << command->name << ": " << error.message << "\n" << command->help;
      return zu::kUsage;
    }
  }
  std::cerr << "zu: unknown command '" << args[0] << "' (see zu --help)\n";
  return zu::kUsage;
}
