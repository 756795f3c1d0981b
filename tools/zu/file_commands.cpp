// zu lock, log, trace, copy, move, mkdir, rmtree, autotag.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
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

// Runs argv as a child process and returns its exit status the way a shell
// reports it (128 + signal for a child that a signal ended).
int run_child(const std::vector<std::string> &command) {
  std::vector<char *> argv;
  for (const auto &word : command) argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return fail("lock", std::strerror(errno));
  if (child == 0) {
    execvp(argv[0], argv.data());
    std::cerr << "zu: " << argv[0] << ": " << std::strerror(errno) << "\n";
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kFailed;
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
  std::string attempts_text = take_option(args, "-n");
  expect_count(args, 1, 1);
  if (command.empty()) throw UsageError{"missing COMMAND after --"};
  int attempts = attempts_text.empty() ? 10 : to_int(attempts_text);
  if (attempts < 1) throw UsageError{"ATTEMPTS must be 1 or more"};
  zudiri::NamedLock held(args[0], attempts);
  if (!held) {
    if (errno == ENOENT || errno == EACCES) return fail(args[0], last_error());
    return fail(args[0], "the lock is held by another process");
  }
  return run_child(command);
}

int log(std::vector<std::string> &args) {
  if (args.size() < 2) throw UsageError{"missing argument"};
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + text_argument(args[i]);
  // The library never reports a log it could not write; the tool does.
  if (zoIsDirExist(parent_of(args[0]).c_str()) != 0)
    return fail(args[0], "no such directory: " + parent_of(args[0]));
  zoFileLog(args[0].c_str(), "%s\n", text.c_str());
  return kOk;
}

int copy(std::vector<std::string> &args) {
  bool keep = take_flag(args, "-k");
  expect_count(args, 2, 2);
  if (keep && zoIsFileExist(args[1].c_str()) == 0) return fail(args[1], "exists (-k given)");
  if (zoCopyFile(args[0].c_str(), args[1].c_str(), keep ? 1 : 0) != 0)
    return fail(args[0] + " -> " + args[1], last_error());
  return kOk;
}

int move(std::vector<std::string> &args) {
  expect_count(args, 2, 2);
  if (zoMoveFile(args[0].c_str(), args[1].c_str()) != 0)
    return fail(args[0] + " -> " + args[1], last_error());
  return kOk;
}

int mkdir(std::vector<std::string> &args) {
  expect_count(args, 1, 1);
  if (zoCreateDirectory(args[0].c_str()) != 0) return fail(args[0], last_error());
  return kOk;
}

int rmtree(std::vector<std::string> &args) {
  expect_count(args, 1, 1);
  if (zoRemoveDirectory(args[0].c_str()) != 0) return fail(args[0], last_error());
  return kOk;
}

int autotag(std::vector<std::string> &args) {
  expect_count(args, 1, 1);
  if (args[0].size() >= ZO_MAX_PATH) return fail(args[0], std::strerror(ENAMETOOLONG));
  std::vector<char> result(args[0].size() + 32, '\0');
  std::cout << zoAutoFileTag(args[0].c_str(), result.data()) << "\n";
  return kOk;
}

int trace(std::vector<std::string> &args) {
  if (args.empty()) throw UsageError{"missing subcommand"};
  if (args[0] == "send") {
    expect_count(args, 2, 2);
    zoTrace("%s", text_argument(args[1]).c_str());
    return kOk;
  }
  if (args[0] == "listen") {
    args.erase(args.begin());
    std::string count = take_option(args, "-n");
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
       "usage: zu lock FILE [-n ATTEMPTS] -- COMMAND [ARGS...]\n"
       "Takes the library's lock on FILE (created if missing), trying ATTEMPTS times\n"
       "a second apart (10), runs COMMAND and exits with its status. Log writers of\n"
       "FILE wait while the lock is held.\n",
       lock},
      {"log", "append a time-stamped line to a log file",
       "usage: zu log FILE TEXT...\nThe file starts over once it reaches 10 MiB.\n", log},
      {"trace", "listen to the trace channel, or send on it",
       "usage: zu trace listen [-n COUNT]\n       zu trace send TEXT|-\n"
       "listen prints every zoTrace message of this user as it arrives, one per\n"
       "line, until interrupted (or COUNT messages). Messages sent while no one\n"
       "listens are dropped.\n",
       trace},
      {"copy", "copy a file safely (the target is replaced only when whole)",
       "usage: zu copy [-k] SOURCE TARGET\n-k: fail when TARGET exists.\n", copy},
      {"move", "move a file (copy, then remove the source)", "usage: zu move SOURCE TARGET\n",
       move},
      {"mkdir", "create a directory and its missing parents", "usage: zu mkdir PATH\n", mkdir},
      {"rmtree", "remove a directory tree (symbolic links are never followed)",
       "usage: zu rmtree PATH\n", rmtree},
      {"autotag", "the first free numbered name for PATH (a-1.txt, a-2.txt, ...)",
       "usage: zu autotag PATH\n", autotag},
  };
  return commands;
}

}  // namespace zu
