// zu lock, log, trace, copy, move, mkdir, rmtree, autotag.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "trace_listen.h"
#include "zudiri.hpp"

namespace zu {
namespace {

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

int lock(std::vector<std::string> &args) {
  std::vector<std::string> command;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      command.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      args.resize(i);
      break;
    }
  }
  Options options(args, {{"attempts", 'n', true}, {"wait", 'w', true}});
  expect_count(args, 1, 1);
  if (command.empty()) throw UsageError{"missing COMMAND after --"};
  if (options.has("attempts") && options.has("wait"))
    throw UsageError{"-n and -w say the same; give one"};
  int attempts = 10;
  if (options.has("attempts")) attempts = to_int(options.get("attempts"));
  if (options.has("wait")) {
    char *end = nullptr;
    std::string text = options.get("wait");
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 86400)
      throw UsageError{"not a number of seconds: '" + text + "'"};
    // The library tries once a second: N seconds of waiting are N tries.
    attempts = std::max(1, static_cast<int>(std::ceil(seconds)));
  }
  if (attempts < 1) throw UsageError{"ATTEMPTS must be 1 or more"};
  errno = 0;
  int descriptor = zoLockFile(args[0].c_str(), attempts);
  if (descriptor < 0) {
    int error = errno;
    if (error == EACCES) {
      // Busy and refused both read EACCES: a file we cannot open is refused.
      int probe = open(args[0].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (probe < 0) return fail_errno(args[0], "the lock cannot be taken");
      close(probe);
    }
    errno = error;
    if (error == EACCES || error == EAGAIN || error == EWOULDBLOCK) {
      std::cerr << "zu: " << args[0] << ": lock busy (held by another process)\n";
      return kLockBusy;
    }
    return fail_errno(args[0], "the lock cannot be taken");
  }
  // COMMAND becomes this process and keeps the lock descriptor, as flock(1)
  // hands it on: the lock lasts as long as COMMAND (and whatever inherits
  // the descriptor from it), whatever happens to a parent.
  int flags = fcntl(descriptor, F_GETFD);
  if (flags < 0 || fcntl(descriptor, F_SETFD, flags & ~FD_CLOEXEC) != 0) {
    int rc = fail_errno(args[0], "the lock cannot be handed on");
    zoUnLockFile(descriptor);
    return rc;
  }
  std::vector<char *> argv;
  for (auto &word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::cout.flush();
  execvp(argv[0], argv.data());
  int error = errno;
  zoUnLockFile(descriptor);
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
  for (size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + text_argument(args[i]);
  if (args[0].empty()) throw UsageError{"empty FILE"};
  // The library never reports a log it could not write; the tool checks.
  if (zoIsDirExist(parent_of(args[0]).c_str()) != 0)
    return fail(args[0], "no such directory: " + parent_of(args[0]));
  // Reading a FIFO back would wait for a writer that never comes; the
  // library writes regular files only.
  struct stat st;
  if (::stat(args[0].c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(args[0], S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file");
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

int copy(std::vector<std::string> &args) {
  Options options(args, {{"keep", 'k', false}, {"progress", 'p', false}});
  bool keep = options.has("keep");
  expect_count(args, 2, 2);
  std::string target = target_path(args[0], args[1]);
  if (keep && zoIsFileExist(target.c_str()) == 0) return fail(target, "exists (-k given)");
  struct stat status {};
  bool watch = options.has("progress") && isatty(STDERR_FILENO) == 1 &&
               stat(args[0].c_str(), &status) == 0 && status.st_size > kProgressFrom &&
               std::ifstream("/proc/self/io").good();
  int rc = 0;
  int error = 0;
  if (!watch) {
    errno = 0;
    rc = zoCopyFile(args[0].c_str(), target.c_str(), keep ? 1 : 0);
    error = errno;
  } else {
    Progress progress(static_cast<long long>(status.st_size));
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
  if (rc != 0) {
    errno = error;
    return fail_errno(args[0] + " -> " + target, "refused by the library");
  }
  return kOk;
}

int move(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 2, 2);
  std::string target = target_path(args[0], args[1]);
  errno = 0;
  if (zoMoveFile(args[0].c_str(), target.c_str()) != 0)
    return fail_errno(args[0] + " -> " + target, "refused by the library");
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

// "/", ".", ".." and what resolves to "/" are never removed, as rm refuses.
std::string refusal(const std::string &path) {
  if (path.empty()) return "empty path";
  std::string last = base_of(path);
  if (last == "." || last == "..") return "refusing to remove '.' or '..'";
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr && std::strcmp(resolved, "/") == 0)
    return "refusing to remove the root directory";
  if (path.find_first_not_of('/') == std::string::npos)
    return "refusing to remove the root directory";
  return {};
}

int rmtree(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 1, 1);
  if (std::string why = refusal(args[0]); !why.empty()) return fail(args[0], why);
  errno = 0;
  if (zoRemoveDirectory(args[0].c_str()) != 0) return fail_errno(args[0], "refused by the library");
  return kOk;
}

int autotag(std::vector<std::string> &args) {
  Options options(args, {});
  expect_count(args, 1, 1);
  if (args[0].size() >= ZO_MAX_PATH) return fail(args[0], std::strerror(ENAMETOOLONG));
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
      {"lock", "run COMMAND while holding the named lock FILE",
       "usage: zu lock FILE [-n ATTEMPTS | -w SECONDS] -- COMMAND [ARGS...]\n"
       "Takes the library's lock on FILE (created if missing), trying ATTEMPTS times\n"
       "a second apart (10; -w SECONDS: as many tries as seconds), then runs COMMAND\n"
       "in its place with the locked descriptor: the lock lasts until COMMAND and\n"
       "every process that inherits the descriptor from it have ended. Log writers\n"
       "of FILE wait while the lock is held. Exit status: COMMAND's; 75 when the\n"
       "lock is still busy after every try; 1 when FILE cannot be locked; 126/127\n"
       "when COMMAND cannot be run.\n",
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
       "-p, --progress: show bytes, rate and time left on standard error when it is\n"
       "a terminal and SOURCE is larger than 4 MiB.\n"
       "A TARGET that is a directory, or ends in /, receives SOURCE under its name.\n",
       copy},
      {"move", "move a file (a rename on one file system)",
       "usage: zu move SOURCE TARGET|DIR/\n"
       "A TARGET that is a directory, or ends in /, receives SOURCE under its name.\n",
       move},
      {"mkdir", "create a directory and its missing parents", "usage: zu mkdir PATH\n", mkdir},
      {"rmtree", "remove a directory tree (symbolic links are never followed)",
       "usage: zu rmtree PATH\nRefuses /, anything that resolves to /, and . or .. as the last "
       "part.\n",
       rmtree},
      {"autotag", "the first free numbered name for PATH (a-1.txt, a-2.txt, ...)",
       "usage: zu autotag PATH\n", autotag},
  };
  return commands;
}

}  // namespace zu
