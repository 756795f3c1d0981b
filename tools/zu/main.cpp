// zu: the ZuDiri library from the shell. Every subcommand is a thin call
// into the library; data goes to standard output, errors to standard error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli.h"

namespace {

// std::cout's writes, passed on to stdout unbuffered as before; the first
// that fails leaves its cause, so that output lost on a full disk or a
// closed pipe fails the command, as it does with cat, whichever command
// printed.
class CheckedOutput : public std::streambuf {
 public:
  CheckedOutput() : previous_(std::cout.rdbuf(this)) {}
  ~CheckedOutput() override { std::cout.rdbuf(previous_); }
  CheckedOutput(const CheckedOutput &) = delete;
  CheckedOutput &operator=(const CheckedOutput &) = delete;

  // Flushes what stdout holds; 0 when everything printed got out, else why not.
  int finish() {
    std::cout.flush();
    errno = 0;
    if (std::fflush(stdout) != 0) note();
    if (error_ == 0 && (std::ferror(stdout) != 0 || std::cout.bad())) error_ = EIO;
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char byte = traits_type::to_char_type(c);
    return put(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char *s, std::streamsize n) override { return put(s, n); }
  int sync() override {
    errno = 0;
    if (std::fflush(stdout) == 0) return 0;
    note();
    return -1;
  }

 private:
  std::streamsize put(const char *s, std::streamsize n) {
    errno = 0;
    auto done = static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), stdout));
    if (done < n) note();
    return done;
  }
  void note() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

  std::streambuf *previous_;
  int error_ = 0;
};

std::vector<const zu::Command *> all_commands() {
  std::vector<const zu::Command *> all;
  for (auto *family : {&zu::profile_commands(), &zu::text_commands(), &zu::file_commands()})
    for (const auto &command : *family) all.push_back(&command);
  return all;
}

const zu::Command *find_command(const std::string &name) {
  for (const auto *command : all_commands())
    if (name == command->name) return command;
  return nullptr;
}

constexpr const char *kUsage = "usage: zu [--version] [--help] COMMAND [ARGS...]\n";

void print_help() {
  std::cout << kUsage
            << "\n"
               "The ZuDiri utility library from the shell. Commands:\n\n";
  for (const auto *command : all_commands())
    std::cout << "  " << std::left << std::setw(10) << command->name << " " << command->synopsis
              << "\n";
  std::cout << "\nRun 'zu COMMAND --help' or 'zu help COMMAND' for a command's arguments,\n"
               "'man zu' for more.\n"
               "Exit status: 0 success, 1 failure, 2 bad usage; zu lock: 75 lock busy.\n";
}

int unknown_command(const std::string &name) {
  std::cerr << "zu: unknown command '" << name << "'; try 'zu --help'\n";
  return zu::kUsage;
}

int run(const zu::Command &command, std::vector<std::string> &args) {
  try {
    return command.run(args);
  } catch (const zu::HelpRequest &request) {
    std::cout << (request.text.empty() ? command.help : request.text);
    return zu::kOk;
  } catch (const zu::UsageError &error) {
    std::string name = error.command.empty() ? command.name : error.command;
    std::cerr << "zu " << name << ": " << error.message << "; try 'zu " << name << " --help'\n";
    return zu::kUsage;
  }
}

int dispatch(std::vector<std::string> &args) {
  if (args.empty()) {
    std::cerr << kUsage << "Run 'zu --help' for the list of commands.\n";
    return zu::kUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
    print_help();
    return zu::kOk;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::cout << "zu " << ZU_VERSION << "\n";
    return zu::kOk;
  }
  // "zu help CMD [SUB]" is "zu CMD [SUB] --help".
  bool help = args[0] == "help";
  if (help) args.erase(args.begin());
  const zu::Command *command = find_command(args[0]);
  if (command == nullptr) return unknown_command(args[0]);
  args.erase(args.begin());
  if (help) args.push_back("--help");
  return run(*command, args);
}

}  // namespace

int main(int argc, char **argv) {
#ifdef SIGXFSZ
  // Past the file-size limit a write then fails (EFBIG) and the copy or
  // rewrite removes its work file, instead of zu dying with it left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Static, so that a command ending the process with exit() still finds
  // std::cout's own buffer put back.
  static CheckedOutput output;
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = dispatch(args);
  if (int error = output.finish(); error != 0) {
    std::cerr << "zu: write error: " << std::strerror(error) << "\n";
    if (status == zu::kOk) status = zu::kFailed;
  }
  return status;
}
