// The zu tool run as a user runs it, through the shell, by the tests of
// the tool: each test in a scratch directory of its own.
#pragma once

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_test.h"

namespace zudiri_test {

// How a run of zu ended: the exit code (-1 after a signal) and its output.
struct ZuRun {
  int status;
  std::string out, err;
};

inline std::string zu_program() { return std::string(ZUDIRI_BINARY_DIR) + "/tools/zu"; }

class ZuTestBase : public ScratchTest {
 protected:
  // Open to others as a directory made by hand is: zu also runs as nobody.
  ZuTestBase() {
    namespace fs = std::filesystem;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  // Runs "ENV zu ARGS" through the shell (ENV and ARGS are shell text), with
  // INPUT on standard input. Each run has its own files, so runs may overlap.
  ZuRun zu(const std::string &args, const std::string &input = "", const std::string &env = "") {
    std::string n = std::to_string(runs_++);
    std::filesystem::path out = dir_ / (".out" + n), err = dir_ / (".err" + n),
                          in = dir_ / (".in" + n);
    write_file(in, input);
    std::string line = env + " " + zu_program() + " " + args + " <" + in.string() + " >" +
                       out.string() + " 2>" + err.string();
    int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
  }

  const std::filesystem::path &dir_ = scratch_.root();

 private:
  std::atomic<int> runs_{0};
};

}  // namespace zudiri_test
