// Command-line plumbing shared by the zu subcommands.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

#include "cli.h"

namespace zu {

// Prints "zu: WHAT: REASON" to standard error and returns kFailed, so a command can end with
// `return fail(...)`.
int fail(std::string_view what, std::string_view reason) {
  std::cerr << "zu: " << what << ": " << reason << "\n";
  return kFailed;
}

int fail_errno(std::string_view what, std::string_view refused) {
  // errno is copied before anything else runs that could change it; when it is 0, the caller's
  // `refused` text is printed in place of a system message.
  int error = errno;
  return fail(what, error != 0 ? std::string_view(std::strerror(error)) : refused);
}

std::string bytes_argument(const std::string &text) {
  if (text != "-") return text;
  // Only the word "-" reads standard input, all of it, byte for byte; any other word is itself the
  // bytes.
  return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

std::string text_argument(const std::string &text) {
  std::string all = bytes_argument(text);
  if (text != "-") return all;
  // Only text read from standard input loses one trailing LF and then one CR, so "abc\r\n" from a
  // pipe becomes "abc"; a literal argument keeps its line ends.
  if (!all.empty() && all.back() == '\n') all.pop_back();
  if (!all.empty() && all.back() == '\r') all.pop_back();
  return all;
}

void expect_count(const std::vector<std::string> &args, size_t min, size_t max) {
  if (args.size() < min) throw UsageError{"missing argument"};
  if (args.size() > max) throw UsageError{"too many arguments"};
}

int to_int(const std::string &text) {
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  // Empty text, trailing characters ("12x" stops `end` at 'x'), ERANGE or a value outside 32 bits
  // all count as bad usage.
  if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
    throw UsageError{"not a number: '" + text + "'"};
  return static_cast<int>(value);
}

namespace {

bool negative_number(const std::string &word) {
  // "-5" is an operand, not option 5; a lone "-" becomes an operand through the size check in the
  // caller.
  return word.size() > 1 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

// As getopt_long: an exact name first, else the one rule NAME begins.
const OptionRule *long_rule(const std::vector<OptionRule> &rules, std::string_view name) {
  const OptionRule *prefixed = nullptr;
  int prefixes = 0;
  for (const auto &rule : rules) {
    std::string_view candidate = rule.long_name;
    if (candidate == name) return &rule;
    if (!name.empty() && candidate.substr(0, name.size()) == name) {
      prefixed = &rule;
      ++prefixes;
    }
  }
  // An abbreviation that fits two names, as "ver" for "verbose" and "version", matches neither and
  // is reported as unknown.
  return prefixes == 1 ? prefixed : nullptr;
}

const OptionRule *short_rule(const std::vector<OptionRule> &rules, char name) {
  for (const auto &rule : rules)
    if (rule.short_name != 0 && rule.short_name == name) return &rule;
  return nullptr;
}

}  // namespace

// The words are read as they stand, never rewritten, so that any bytes make
// an ordinary argument.
Options::Options(std::vector<std::string> &args, std::initializer_list<OptionRule> rules) {
  std::vector<OptionRule> all(rules);
  // Appended after the caller's rules, so a caller rule using 'h' is found first by short_rule.
  all.push_back({"help", 'h', false});
  std::vector<std::string> operands;
  size_t i = 0;
  // The next word, whatever it looks like, up to "--".
  auto next_value = [&](const std::string &option) {
    // A following word that begins with '-' is still taken as the value: "-d -x" sets "-x".
    if (i + 1 >= args.size() || args[i + 1] == "--")
      throw UsageError{"option '" + option + "' needs a value"};
    return args[++i];
  };
  auto set = [&](const OptionRule &rule, std::string value) {
    if (std::string_view(rule.long_name) == "help") throw HelpRequest{};
    // A repeated option keeps its last value.
    values_[rule.long_name] = std::move(value);
  };
  for (; i < args.size(); ++i) {
    const std::string &word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.size() < 2 || word[0] != '-' || negative_number(word)) {
      operands.push_back(word);
      continue;
    }
    if (word[1] == '-') {
      size_t equals = word.find('=');
      // With no '=', `equals - 2` is huge and substr takes the rest: "--format=json" gives name
      // "format", "--null" gives "null".
      std::string_view name = std::string_view(word).substr(2, equals - 2);
      const OptionRule *rule = long_rule(all, name);
      // A flag given "=VALUE" is refused rather than ignored.
      if (rule == nullptr || (!rule->has_value && equals != std::string::npos))
        throw UsageError{"unknown option '" + word + "'"};
      if (!rule->has_value)
        set(*rule, "");
      else
        set(*rule, equals != std::string::npos ? word.substr(equals + 1) : next_value(word));
      continue;
    }
    for (size_t k = 1; k < word.size(); ++k) {
      std::string option = std::string("-") + word[k];
      const OptionRule *rule = short_rule(all, word[k]);
      if (rule == nullptr) throw UsageError{"unknown option '" + option + "'"};
      if (!rule->has_value) {
        set(*rule, "");
        continue;
      }
      set(*rule, k + 1 < word.size() ? word.substr(k + 1) : next_value(option));
      break;
    }
  }
  // Words after "--" follow the operands gathered before it, in order.
  operands.insert(operands.end(), args.begin() + static_cast<long>(i), args.end());
  args = std::move(operands);
}

std::string Options::get(std::string_view long_name, std::string fallback) const {
  auto it = values_.find(std::string(long_name));
  // A flag that was given holds "", which is not the same as the fallback.
  return it == values_.end() ? fallback : it->second;
}

}  // namespace zu
