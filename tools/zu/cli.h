// Shared plumbing of the zu subcommands: arguments, usage errors, messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zu {

// Exit statuses: the library reported a failure, or the command line is wrong.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Command {
  const char *name;
  const char *synopsis;  // one line for `zu --help`
  const char *help;      // the full text for `zu NAME --help`
  int (*run)(std::vector<std::string> &args);
};

// Thrown by a command that was called wrongly; main prints its usage.
struct UsageError {
  std::string message;
};

// Prints "zu: WHAT: REASON" on standard error and returns kFailed.
int fail(std::string_view what, std::string_view reason);
// The reason for the last failure, from the library's own error texts when
// they are readable here, else the C library's.
std::string last_error();
// TEXT, or standard input when TEXT is "-" (one trailing line end dropped).
std::string text_argument(const std::string &text);
// Removes "-x" / "--name" style options from `args`; true when present.
bool take_flag(std::vector<std::string> &args, std::string_view flag);
// Removes "OPTION VALUE" from `args`; empty when absent.
std::string take_option(std::vector<std::string> &args, std::string_view option);
void expect_count(const std::vector<std::string> &args, size_t min, size_t max);
int to_int(const std::string &text);

const std::vector<Command> &profile_commands();
const std::vector<Command> &text_commands();
const std::vector<Command> &file_commands();

}  // namespace zu
