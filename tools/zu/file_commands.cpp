// zu lock, log, trace, copy, move, mkdir, rmtree, autotag.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "sys/tool.h"
#include "trace_listen.h"
#include "zudiri.hpp"

namespace zu {
namespace {

namespace tool = zudiri::sys::tool;

std::string parent_of(const std::string &path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// ---- lock ------------------------------------------------------------------

// zu lock holds two locks on FILE: the library's (the one zoLockFile takes
// and log writers wait for) and flock(2)'s, the one flock(1) takes. Neither
// sees the other, so only both keep out every kind of locker.
//
// One try at both. Neither is kept unless both are taken, so a waiter never
// holds one while it waits for the other. 0 when taken, EWOULDBLOCK when
// another holder has either, else the cause.
int try_both(int descriptor, bool shared) {
  if (int error = tool::try_whole_file_lock(descriptor, shared); error != 0) return error;
  errno = 0;
  if (zoFlock(descriptor, (shared ? ZO_LOCK_SH : ZO_LOCK_EX) | ZO_LOCK_NB) == 0) return 0;
  int error = errno == EACCES || errno == EAGAIN || errno == 0 ? EWOULDBLOCK : errno;
  tool::release_whole_file_lock(descriptor);
  return error;
}

// The lock file's descriptor, let go of (both locks) unless handed to COMMAND.
class LockFile {
 public:
  LockFile() = default;
  LockFile(const LockFile &) = delete;
  LockFile &operator=(const LockFile &) = delete;
  ~LockFile() { zoUnLockFile(descriptor_); }
  // As flock(1): created when missing; a directory, or a file zu may only
  // read, is opened for reading. The library's lock on a descriptor opened
  // for reading is its shared one, which is what -s asks for.
  bool open(const std::string &path, bool shared) {
    return tool::open_lock_file(path, shared, &descriptor_) == 0;
  }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

// SECONDS of -w as a duration: fractions allowed, as flock(1) takes them.
std::chrono::steady_clock::duration timeout_of(const std::string &text) {
  char *end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9)
    throw UsageError{"not a number of seconds: '" + text + "'"};
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

const std::initializer_list<OptionRule> kLockOptions = {
    {"nonblock", 'n', false}, {"nb", 0, false},
    {"timeout", 'w', true},   {"wait", 0, true},
    {"shared", 's', false},   {"exclusive", 'x', false},
    {"command", 'c', true},   {"conflict-exit-code", 'E', true},
};

// Splits "zu lock" words into the options with FILE, and COMMAND. Words
// holding "--" read as before: options and FILE before it, COMMAND after.
// Without it, as flock(1) reads them: COMMAND begins at the first operand
// after FILE, and options may stand before or after FILE.
std::vector<std::string> split_command(std::vector<std::string> &args) {
  auto dashes = std::find(args.begin(), args.end(), "--");
  if (dashes != args.end()) {
    std::vector<std::string> command(dashes + 1, args.end());
    args.erase(dashes, args.end());
    return command;
  }
  auto is_operand = [](const std::string &word) {
    return word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9');
  };
  for (size_t k = 1; k < args.size(); ++k) {
    if (!is_operand(args[k])) continue;
    std::vector<std::string> head(args.begin(), args.begin() + static_cast<long>(k));
    try {
      Options options(head, kLockOptions);
    } catch (...) {  // the word is an option's value, or the whole line is wrong
      continue;
    }
    if (head.size() == 1) {
      std::vector<std::string> command(args.begin() + static_cast<long>(k), args.end());
      args.resize(k);
      return command;
    }
  }
  return {};
}

int lock(std::vector<std::string> &args) {
  std::vector<std::string> command = split_command(args);
  Options options(args, kLockOptions);
  expect_operands(args, {"FILE"});
  if (args[0].empty()) throw UsageError{"empty FILE"};
  bool nonblock = options.has("nonblock") || options.has("nb");
  bool timed = options.has("timeout") || options.has("wait");
  if (nonblock && timed) throw UsageError{"-n and -w say the same; give one"};
  if (options.has("shared") && options.has("exclusive"))
    throw UsageError{"give -s or -x, not both"};
  if (options.has("command")) {
    if (!command.empty()) throw UsageError{"give COMMAND or -c, not both"};
    // Always /bin/sh, so that a command line means the same for every user.
    command = {"/bin/sh", "-c", options.get("command")};
  }
  if (command.empty()) throw UsageError{"missing COMMAND"};
  int conflict = kLockBusy;
  if (options.has("conflict-exit-code")) {
    conflict = to_int(options.get("conflict-exit-code"));
    if (conflict < 0 || conflict > 255) throw UsageError{"the exit code must be 0 to 255"};
  }
  bool shared = options.has("shared");
  bool forever = !timed && !nonblock;
  auto deadline = std::chrono::steady_clock::now();
  if (timed) deadline += timeout_of(options.get("timeout", options.get("wait")));

  LockFile file;
  if (!file.open(args[0], shared)) return fail_errno(args[0], "the lock cannot be taken");
  // Pauses short at first, growing to 10 ms: a lock let go during the wait
  // is taken within milliseconds, and a long wait costs next to nothing.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int error = try_both(file.descriptor(), shared);
    if (error == 0) break;
    if (error != EWOULDBLOCK) {
      errno = error;
      return fail_errno(args[0], "the lock cannot be taken");
    }
    auto now = std::chrono::steady_clock::now();
    if (!forever && now >= deadline) {
      std::cerr << "zu: " << args[0] << ": lock busy (held by another process)\n";
      return conflict;
    }
    auto wait =
        forever ? pause : std::min<std::chrono::steady_clock::duration>(pause, deadline - now);
    std::this_thread::sleep_for(wait);
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
  // COMMAND becomes this process and keeps the lock descriptor (opened
  // without close-on-exec), as flock(1) hands it on: the lock lasts as long
  // as COMMAND and whatever inherits the descriptor from it.
  std::cout.flush();
  int error = tool::run_in_place(command);
  std::cerr << "zu: " << command[0] << ": " << std::strerror(error) << "\n";
  return error == ENOENT ? 127 : 126;
}

// Whether PATH ends with TEXT as zoFileLog writes it (line ends may become
// CR LF there, so carriage returns are left out of the comparison).
bool log_ends_with(const std::string &path, const std::string &text) {
  auto without_cr = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
  };
  std::string tail = without_cr(": " + text + "\n");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  auto size = static_cast<long long>(in.tellg());
  auto want = std::min(size, 2 * static_cast<long long>(tail.size()) + 2);
  in.seekg(size - want);
  std::string last(static_cast<size_t>(want), '\0');
  in.read(last.data(), static_cast<std::streamsize>(last.size()));
  last = without_cr(last);
  return in && last.size() >= tail.size() &&
         last.compare(last.size() - tail.size(), tail.size(), tail) == 0;
}

int log(std::vector<std::string> &args) {
  Options options(args, {});
  if (args.size() < 2) throw UsageError{"missing argument"};
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) text += ' ';
    text += text_argument(args[i]);
  }
  if (args[0].empty()) throw UsageError{"empty FILE"};
  // The library never reports a log it could not write; the tool checks.
  if (zoIsDirExist(parent_of(args[0]).c_str()) != 0)
    return fail(args[0], "no such directory: " + parent_of(args[0]));
  // Reading a FIFO back would wait for a writer that never comes; the
  // library writes regular files only.
  tool::FileFacts facts;
  if (tool::look_at(args[0], &facts) == 0 && facts.kind != tool::FileKind::regular)
    return fail(args[0],
                facts.kind == tool::FileKind::directory ? "is a directory" : "not a regular file");
  errno = 0;
  zoFileLog(args[0].c_str(), "%s\n", text.c_str());
  int error = errno;
  if (!log_ends_with(args[0], text)) {
    std::ifstream probe(args[0], std::ios::app);
    if (!probe && errno != 0) error = errno;
    errno = error;
    return fail_errno(args[0], "the line could not be written");
  }
  return kOk;
}

// TARGET, or TARGET/BASENAME(SOURCE) when TARGET is a directory or ends in
// "/", as cp and mv read it.
std::string target_path(const std::string &source, const std::string &target) {
  bool into = !target.empty() && target.back() == '/';
  if (!into && zoIsDirExist(target.c_str()) == 0) into = true;
  if (!into) return target;
  return target + (target.back() == '/' ? "" : "/") + base_of(source);
}

// Progress of a long copy on a terminal: the bytes this process has written
// since the copy began (/proc/self/io), against the source's size.
class Progress {
 public:
  Progress(long long total) : total_(total), start_(std::chrono::steady_clock::now()) {
    start_bytes_ = written();
  }
  void show(bool done) {
    long long now = done ? total_ : std::min(total_, written() - start_bytes_ - own_);
    if (now < 0) now = 0;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double rate = seconds > 0 ? static_cast<double>(now) / seconds : 0;
    double left = rate > 0 ? static_cast<double>(total_ - now) / rate : 0;
    int percent = total_ > 0 ? static_cast<int>(now * 100 / total_) : 100;
    int filled = percent / 5;
    char line[160];
    int length = std::snprintf(line, sizeof line,
                               "\r[%-20s] %3d%% %8.1f / %.1f MiB  %6.1f MiB/s  %d:%02d left ",
                               std::string(static_cast<size_t>(filled), '#').c_str(), percent,
                               now / 1048576.0, total_ / 1048576.0, rate / 1048576.0,
                               static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    if (length > 0) {
      own_ += length + (done ? 1 : 0);
      std::fputs(line, stderr);
      if (done) std::fputs("\n", stderr);
      std::fflush(stderr);
    }
  }

 private:
  static long long written() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
      if (name == "wchar:") return value;
    return 0;
  }
  long long total_;
  long long start_bytes_ = 0;
  long long own_ = 0;
  std::chrono::steady_clock::time_point start_;
};

constexpr long long kProgressFrom = 4ll << 20;  // smaller copies end too soon to watch

// Why the library refused SOURCE -> TARGET with EINVAL, in the words cp and
// mv use; "" when it is none of these.
std::string invalid_because(const std::string &source, const std::string &target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(source, target, ec))
    return "'" + source + "' and '" + target + "' are the same file";
  for (const std::string *path : {&target, &source}) {
    fs::file_status status = fs::status(*path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
      return "'" + *path + "' is not a regular file";
  }
  return {};
}

int refused(const std::string &source, const std::string &target, int error) {
  std::string what = source + " -> " + target;
  if (error == EINVAL)
    if (std::string why = invalid_because(source, target); !why.empty()) return fail(what, why);
  errno = error;
  return fail_errno(what, "refused by the library");
}

int copy(std::vector<std::string> &args) {
  // No -p: cp takes it for preserving the file's attributes.
  Options options(args, {{"keep", 'k', false}, {"progress", 0, false}});
  bool keep = options.has("keep");
  expect_count(args, 2, 2);
  std::string target = target_path(args[0], args[1]);
  if (keep && zoIsFileExist(target.c_str()) == 0) return fail(target, "exists (-k given)");
  tool::FileFacts source;
  bool watch = options.has("progress") && tool::error_output_is_terminal() &&
               tool::look_at(args[0], &source) == 0 && source.size > kProgressFrom &&
               std::ifstream("/proc/self/io").good();
  int rc = 0;
  int error = 0;
  if (!watch) {
    errno = 0;
    rc = zoCopyFile(args[0].c_str(), target.c_str(), keep ? 1 : 0);
    error = errno;
  } else {
    Progress progress(static_cast<long long>(source.size));
    std::atomic<bool> done{false};
    std::thread worker([&] {
      errno = 0;
      rc = zoCopyFile(args[0].c_str(), target.c_str(), keep ? 1 : 0);
      error = errno;
      done = true;
    });
    while (!done) {
      progress.show(false);
      for (int i = 0; i < 20 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    if (rc == 0)
      progress.show(true);
    else
      std::fputs("\n", stderr);
  }
  if (rc != 0) return refused(args[0], target, error);
  return kOk;
}

int move(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  std::string target = target_path(args[0], args[1]);
  errno = 0;
  if (zoMoveFile(args[0].c_str(), target.c_str()) != 0) return refused(args[0], target, errno);
  return kOk;
}

int mkdir(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 1, 1);
  if (args[0].empty()) throw UsageError{"empty PATH"};
  errno = 0;
  if (zoCreateDirectory(args[0].c_str()) != 0) return fail_errno(args[0], "refused by the library");
  return kOk;
}

// "/", ".", ".." and the root directory under any other name are never
// removed, as rm refuses them. The root is known by its device and inode:
// a bind mount of it elsewhere resolves to its own path.
std::string refusal(const std::string &path) {
  if (path.empty()) return "empty path";
  std::string last = base_of(path);
  if (last == "." || last == "..") return "refusing to remove '.' or '..'";
  if (path.find_first_not_of('/') == std::string::npos)
    return "refusing to remove the root directory";
  tool::FileFacts root, given;
  if (tool::look_at("/", &root) != 0) return "the root directory cannot be told apart";
  if (tool::look_at(path, &given) == 0 && given.device == root.device && given.node == root.node)
    return "refusing to remove the root directory";
  return {};
}

int rmtree(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 1, 1);
  if (std::string why = refusal(args[0]); !why.empty()) return fail(args[0], why);
  errno = 0;
  if (zoRemoveDirectory(args[0].c_str()) == 0) return kOk;
  if (errno == EXDEV)
    return fail(args[0], "a file system mounted inside stays, with the directories that hold it");
  return fail_errno(args[0], "refused by the library");
}

// Whether the last component of PATH has an extension to number before:
// a dot, but not the leading one of a hidden file's name.
bool has_extension(const std::string &path) {
  size_t start = path.find_last_of('/');
  start = start == std::string::npos ? 0 : start + 1;
  size_t dot = path.rfind('.');
  return dot != std::string::npos && dot > start;
}

// The library numbers a name without an extension as NAME-1.tmp and a hidden
// file's .NAME as -1.NAME; zu gives NAME-1 and .NAME-1, as it gives a-1.txt.
// Whether anything is at PATH, a dangling link included, as the library
// counts a name taken; false with `ec` set when that cannot be told.
bool taken(const std::string &path, std::error_code &ec) {
  namespace fs = std::filesystem;
  fs::file_type type = fs::symlink_status(path, ec).type();
  if (type == fs::file_type::not_found) ec.clear();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

// The library numbers a name without an extension as NAME-1.tmp and a hidden
// file's .NAME as -1.NAME; zu gives NAME-1 and .NAME-1, as it gives a-1.txt.
int number_plain_name(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (int n = 1; n < INT32_MAX; ++n) {
    std::string candidate = path + "-" + std::to_string(n);
    if (candidate.size() >= ZO_MAX_PATH) break;
    std::error_code ec;
    if (!taken(candidate, ec)) {
      if (ec) return fail(candidate, ec.message());
      std::cout << candidate << "\n";
      return kOk;
    }
  }
  return fail(path, std::strerror(ENAMETOOLONG));
}

int autotag(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 1, 1);
  if (args[0].size() >= ZO_MAX_PATH) return fail(args[0], std::strerror(ENAMETOOLONG));
  std::error_code ec;
  if (!args[0].empty() && !has_extension(args[0]) && taken(args[0], ec))
    return number_plain_name(args[0]);
  std::vector<char> result(args[0].size() + 32, '\0');
  errno = 0;
  const char *tagged = zoAutoFileTag(args[0].c_str(), result.data());
  if (tagged == nullptr) return fail_errno(args[0], "no free numbered name");
  std::cout << tagged << "\n";
  return kOk;
}

int trace(std::vector<std::string> &args) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  if (args[0] == "--help" || args[0] == "-h") throw HelpRequest{};
  if (args[0] == "send") {
    Options options(args, {});
    expect_count(args, 2, 2);
    zoTrace("%s", text_argument(args[1]).c_str());
    return kOk;
  }
  if (args[0] == "listen") {
    args.erase(args.begin());
    Options options(args, {{"count", 'n', true}});
    std::string count = options.get("count");
    expect_count(args, 0, 0);
    std::string error;
    int rc = trace_listen(count.empty() ? 0 : to_int(count), error);
    if (rc != kOk) return fail("trace", error);
    return kOk;
  }
  throw UsageError{"expected send or listen"};
}

}  // namespace

const std::vector<Command> &file_commands() {
  static const std::vector<Command> commands = {
      {"lock", "run COMMAND while holding the lock FILE, as flock(1) does",
       "usage: zu lock [-s | -x] [-n | -w SECONDS] [-E CODE] FILE COMMAND [ARGS...]\n"
       "       zu lock [OPTIONS] FILE -- COMMAND [ARGS...]\n"
       "       zu lock [OPTIONS] FILE -c COMMAND-LINE\n"
       "Takes the library's lock and the flock(2) lock of FILE (created if missing;\n"
       "a directory will do), so zu lock, flock(1) and the library's log writers\n"
       "keep each other out, then runs COMMAND in zu's place with the locked\n"
       "descriptor: the lock lasts until COMMAND and every process that inherits\n"
       "the descriptor from it have ended.\n"
       "  -s, --shared           a shared lock: other shared holders may hold it too\n"
       "  -x, --exclusive        an exclusive lock (the default)\n"
       "  -n, --nonblock         fail at once when the lock is busy\n"
       "  -w, --timeout SECONDS  give up after SECONDS (fractions too); the default\n"
       "                         is to wait as long as it takes\n"
       "  -E, --conflict-exit-code CODE  exit status when busy (75)\n"
       "  -c, --command COMMAND-LINE     run COMMAND-LINE through /bin/sh -c\n"
       "Exit status: COMMAND's; 75 (EX_TEMPFAIL, or -E's CODE) when the lock is\n"
       "busy; 1 when FILE cannot be locked; 126/127 when COMMAND cannot be run.\n",
       lock},
      {"log", "append a time-stamped line to a log file",
       "usage: zu log FILE TEXT...\nThe file starts over once it reaches 10 MiB. Exits 1 when the "
       "line\n"
       "is not in the file afterwards.\n",
       log},
      {"trace", "listen to the trace channel, or send on it",
       "usage: zu trace listen [-n COUNT]\n       zu trace send TEXT|-\n"
       "listen prints every zoTrace message of this user as it arrives, one per\n"
       "line, until interrupted (or COUNT messages). Messages sent while no one\n"
       "listens are dropped.\n",
       trace},
      {"copy", "copy a file safely (the target is replaced only when whole)",
       "usage: zu copy [-k] [--progress] SOURCE TARGET|DIR/\n"
       "-k, --keep: fail when TARGET exists.\n"
       "--progress: show bytes, rate and time left on standard error when it is\n"
       "a terminal and SOURCE is larger than 4 MiB.\n"
       "A TARGET that is a directory, or ends in /, receives SOURCE under its name.\n",
       copy},
      {"move", "move a file (a rename on one file system)",
       "usage: zu move SOURCE TARGET|DIR/\n"
       "A TARGET that is a directory, or ends in /, receives SOURCE under its name.\n",
       move},
      {"mkdir", "create a directory and its missing parents", "usage: zu mkdir PATH\n", mkdir},
      {"rmtree", "remove a directory tree (symbolic links are never followed)",
       "usage: zu rmtree PATH\nRefuses /, the root directory by any other name (a link or a\n"
       "bind mount), and . or .. as the last part. Stays on PATH's file system: a mount\n"
       "point inside and what is under it are kept (exit status 1).\n",
       rmtree},
      {"autotag", "the first free numbered name for PATH (a-1.txt, a-2.txt, ...)",
       "usage: zu autotag PATH\nPATH itself when it is free; else a-1.txt for a.txt, notes-1 for "
       "notes,\n"
       ".profile-1 for .profile: the first free number.\n",
       autotag},
  };
  return commands;
}

}  // namespace zu
