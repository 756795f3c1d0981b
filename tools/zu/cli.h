// Shared plumbing of the zu subcommands: arguments, usage errors, messages.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

// Exit statuses: the library reported a failure, or the command line is wrong.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// zu lock: the lock was still held by another process after every attempt
// (EX_TEMPFAIL of sysexits.h: try again later).
constexpr int kLockBusy = 75;

struct Command {
  const char *name;
  const char *synopsis;  // one line for `zu --help`
  const char *help;      // the full text for `zu NAME --help`
  int (*run)(std::vector<std::string> &args);
};

// Thrown by a command that was called wrongly; main prints one line naming
// the command and where its help is.
struct UsageError {
  std::string message;
  std::string command = {};  // "profile get"; empty for the command main ran
};
// Thrown when --help or -h stands among a command's options.
struct HelpRequest {
  std::string text = {};  // a subcommand's own help; empty for the command's
};

// Prints "zu: WHAT: REASON" on standard error and returns kFailed.
int fail(std::string_view what, std::string_view reason);
// As fail(), with the reason from errno; `refused` stands in when the
// library refused without saying why (errno 0), so no failure reads "Success".
int fail_errno(std::string_view what, std::string_view refused);
// TEXT, or standard input when TEXT is "-" (one trailing line end dropped).
std::string text_argument(const std::string &text);
// Every byte of TEXT, or of standard input when TEXT is "-".
std::string bytes_argument(const std::string &text);
void expect_count(const std::vector<std::string> &args, size_t min, size_t max);
// As expect_count, naming the first missing operand ("missing KEY") or the
// first surplus one; the operands past `required` may be left out.
inline void expect_operands(const std::vector<std::string> &args,
                            std::initializer_list<const char *> names, size_t required) {
  if (args.size() < required)
    throw UsageError{"missing " + std::string(names.begin()[args.size()])};
  if (args.size() > names.size())
    throw UsageError{"unexpected argument '" + args[names.size()] + "'"};
}
inline void expect_operands(const std::vector<std::string> &args,
                            std::initializer_list<const char *> names) {
  expect_operands(args, names, names.size());
}
int to_int(const std::string &text);

struct OptionRule {
  const char *long_name;
  char short_name;  // 0 for a long option only
  bool has_value;
};

// Options as getopt_long reads them: anywhere before "--", "--name=value",
// "--name value", "-n5", "-n 5". -h and --help throw HelpRequest. A word
// such as "-5" is a negative number, not an option.
class Options {
 public:
  // Parses `args`, leaving only the operands in it.
  Options(std::vector<std::string> &args, std::initializer_list<OptionRule> rules);
  bool has(std::string_view long_name) const { return values_.count(std::string(long_name)) > 0; }
  // The option's value; `fallback` when absent.
  std::string get(std::string_view long_name, std::string fallback = {}) const;

 private:
  std::map<std::string, std::string> values_;
};

const std::vector<Command> &profile_commands();
const std::vector<Command> &text_commands();
const std::vector<Command> &file_commands();

}  // namespace zu
