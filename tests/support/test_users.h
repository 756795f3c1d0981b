// Accounts made for one test and removed after it, and children that run as
// them: for the tests of what one user can do to another's files (POSIX
// systems, as root).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace zudiri_test {

// Runs `command` with the system's administration tools on the path; its
// exit status (-1 when it could not run).
inline int run_shell(const std::string &command) {
  std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\"; " + command;
  int status = std::system(line.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have_tool(const std::string &name) {
  return run_shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // its own group, which only it is in
};

class TestUsers {
 public:
  // One account per role, named after the role and this process, so that
  // test programs that run at once do not meet.
  explicit TestUsers(std::initializer_list<const char *> roles) {
    if (::geteuid() != 0) {
      why_ = "needs root to make test users";
      return;
    }
    if (!have_tool("useradd") || !have_tool("userdel")) {
      why_ = "useradd or userdel is missing";
      return;
    }
    for (const char *role : roles) {
      std::string name = std::string("zu") + role + std::to_string(::getpid());
      // One left by a killed run of a process with the same id goes first.
      run_shell("userdel " + name + " >/dev/null 2>&1");
      if (run_shell("useradd --no-create-home --user-group --shell /usr/sbin/nologin " + name +
                    " >/dev/null 2>&1") != 0) {
        why_ = "useradd " + name + " failed";
        return;
      }
      made_.push_back(name);
      struct passwd *pw = ::getpwnam(name.c_str());
      if (pw == nullptr) {
        why_ = "no passwd entry for " + name;
        return;
      }
      accounts_[role] = {name, pw->pw_uid, pw->pw_gid};
    }
  }
  ~TestUsers() {
    for (const std::string &name : made_) run_shell("userdel " + name + " >/dev/null 2>&1");
  }
  TestUsers(const TestUsers &) = delete;
  TestUsers &operator=(const TestUsers &) = delete;

  // Empty when every account exists; otherwise why not.
  const std::string &missing() const { return why_; }
  const Account &operator[](const std::string &role) const { return accounts_.at(role); }

 private:
  std::string why_;
  std::vector<std::string> made_;
  std::map<std::string, Account> accounts_;
};

// Runs `body` in a forked child; its exit code, -1 when it did not end by
// itself within `seconds` (a call that blocks fails instead of hanging).
inline int in_child(const std::function<int()> &body, unsigned seconds = 10) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same as `account`, in its own group only.
inline int as_user(const Account &account, const std::function<int()> &body) {
  return in_child([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
      return 125;
    return body();
  });
}

}  // namespace zudiri_test
