// zu: the ZuDiri library from the shell. Every subcommand is a thin call
// into the library; data goes to standard output, errors to standard error.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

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
  std::cout << "\nRun 'zu COMMAND --help' for a command's arguments, 'man zu' for more.\n"
               "Exit status: 0 success, 1 failure, 2 bad usage; zu lock: 75 lock busy.\n";
}

}  // namespace

int main(int argc, char **argv) {
#ifdef SIGXFSZ
  // Past the file-size limit a write then fails (EFBIG) and the copy or
  // rewrite removes its work file, instead of zu dying with it left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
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
    try {
      return command->run(args);
    } catch (const zu::HelpRequest &) {
      std::cout << command->help;
      return zu::kOk;
    } catch (const zu::UsageError &error) {
      std::cerr << "zu " << command->name << ": " << error.message << "\n" << command->help;
      return zu::kUsage;
    }
  }
  std::cerr << "zu: unknown command '" << args[0] << "' (see zu --help)\n";
  return zu::kUsage;
}
