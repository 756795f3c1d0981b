// Command-line plumbing shared by the zu subcommands.
#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

#include "cli.h"

namespace zu {

int fail(std::string_view what, std::string_view reason) {
  std::cerr << "zu: " << what << ": " << reason << "\n";
  return kFailed;
}

int fail_errno(std::string_view what, std::string_view refused) {
  int error = errno;
  return fail(what, error != 0 ? std::string_view(std::strerror(error)) : refused);
}

std::string bytes_argument(const std::string &text) {
  if (text != "-") return text;
  return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

std::string text_argument(const std::string &text) {
  std::string all = bytes_argument(text);
  if (text != "-") return all;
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
  if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
    throw UsageError{"not a number: '" + text + "'"};
  return static_cast<int>(value);
}

namespace {

bool negative_number(const std::string &word) {
  return word.size() > 1 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

}  // namespace

Options::Options(std::vector<std::string> &args, std::initializer_list<OptionRule> rules) {
  std::vector<option> longs;
  std::string shorts = ":h";  // leading ':' reports a missing value as ':'
  for (const auto &rule : rules) {
    longs.push_back(
        {rule.long_name, rule.has_value ? required_argument : no_argument, nullptr,
         rule.short_name != 0 ? rule.short_name : 0x100 + static_cast<int>(longs.size())});
    if (rule.short_name != 0) {
      shorts += rule.short_name;
      if (rule.has_value) shorts += ':';
    }
  }
  longs.push_back({"help", no_argument, nullptr, 'h'});
  longs.push_back({nullptr, 0, nullptr, 0});

  // getopt permutes argv; negative numbers are shielded as operands, and
  // "--" and what follows it are left out of the scan.
  std::vector<std::string> words{"zu"};
  std::vector<std::string> shielded;
  size_t end = args.size();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      end = i;
      break;
    }
    if (negative_number(args[i])) {
      words.push_back("\x01" + std::to_string(shielded.size()));
      shielded.push_back(args[i]);
    } else {
      words.push_back(args[i]);
    }
  }
  auto unshield = [&](std::string word) {
    return !word.empty() && word[0] == '\x01' ? shielded[std::stoul(word.substr(1))] : word;
  };
  std::vector<char *> argv;
  for (auto &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  optind = 0;  // GNU: start a fresh scan
  opterr = 0;
  int argc = static_cast<int>(words.size());
  for (;;) {
    int index = -1;
    int c = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), &index);
    if (c == -1) break;
    if (c == 'h') throw HelpRequest{};
    if (c == '?') {
      std::string word = argv[optind - 1];
      if (optopt != 0 && word.rfind("--", 0) != 0) word = std::string("-") + char(optopt);
      throw UsageError{"unknown option '" + word + "'"};
    }
    if (c == ':') throw UsageError{"option '" + std::string(argv[optind - 1]) + "' needs a value"};
    const option *found = nullptr;
    for (const auto &o : longs)
      if (o.name != nullptr && o.val == c) found = &o;
    if (found == nullptr) continue;
    values_[found->name] = unshield(optarg != nullptr ? optarg : "");
  }
  std::vector<std::string> operands;
  for (int i = optind; i < argc; ++i) operands.push_back(unshield(argv[i]));
  for (size_t i = end + (end < args.size() ? 1 : 0); i < args.size(); ++i)
    operands.push_back(args[i]);
  args = std::move(operands);
}

std::string Options::get(std::string_view long_name, std::string fallback) const {
  auto it = values_.find(std::string(long_name));
  return it == values_.end() ? fallback : it->second;
}

}  // namespace zu
