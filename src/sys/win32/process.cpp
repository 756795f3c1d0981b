// Processes on Windows: this one's id, stop events and termination for
// others, the command interpreter, and detached programs.
#include <winsock2.h>  // also brings <windows.h>, which must follow it

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sys/sys.h"
#include "sys/win32/internal.h"

namespace zudiri::sys {

int32_t process_id() noexcept { return static_cast<int32_t>(::GetCurrentProcessId()); }

namespace {

int set_stop_event(int32_t pid) noexcept {
  char name[32];
  std::snprintf(name, sizeof name, "zoevent%d", static_cast<int>(pid));
  HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  if (event == nullptr) return fail_with(ENOENT);
  BOOL ok = ::SetEvent(event);
  DWORD error = ::GetLastError();
  ::CloseHandle(event);
  return ok ? 0 : fail_win32(error);
}

int send_signal(int32_t pid, int signal) noexcept {
  if (pid <= 0) return fail_with(EINVAL);
  DWORD access = signal == 0 ? PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE : PROCESS_TERMINATE;
  HANDLE process = ::OpenProcess(access, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    DWORD error = ::GetLastError();
    return fail_with(error == ERROR_ACCESS_DENIED ? EPERM : ESRCH);
  }
  if (signal == 0) {
    // An ended process stays open while anyone holds a handle on it, its
    // parent say: it is no longer there all the same.
    bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended ? fail_with(ESRCH) : 0;
  }
  // Windows has no signals: the process ends with the signal as its exit code.
  BOOL ok = ::TerminateProcess(process, static_cast<UINT>(signal));
  DWORD error = ::GetLastError();
  ::CloseHandle(process);
  return ok ? 0 : fail_win32(error);
}

}  // namespace

int signal_process(int32_t pid, int signal) noexcept {
  // The stop event asks the process to stop its own way; without one the
  // process is ended.
  if ((signal == 2 || signal == 15) && pid > 0 && set_stop_event(pid) == 0) return 0;
  return send_signal(pid, signal);
}

int run_shell(const char *command, int *status) noexcept {
  // The runtime's system() runs the command interpreter (COMSPEC).
  errno = 0;
  int rc = std::system(command);
  if (rc == -1 && errno != 0) return fail();
  *status = rc;
  return 0;
}

int find_program(const char *name, std::string *path) {
  if (std::strpbrk(name, "\\/:") != nullptr) {
    *path = name;
    return 0;
  }
  char found[MAX_PATH + 1];
  DWORD n = ::SearchPathA(nullptr, name, ".exe", sizeof found, found, nullptr);
  if (n == 0) return fail_with(ENOENT);
  if (n >= sizeof found) return fail_with(ENAMETOOLONG);
  *path = found;
  return 0;
}

namespace {

// One argument quoted as the runtime's command-line parser reads it back.
void append_quoted(std::string &line, const std::string &argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"')
      line.append(backslashes * 2 + 1, '\\');
    else
      line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

int spawn_detached(const std::string &path, const std::vector<std::string> &arguments,
                   int32_t *pid) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    append_quoted(line, arguments[i]);
  }
  std::vector<char> writable(line.begin(), line.end());
  writable.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  // No standard handles: hStdInput, hStdOutput and hStdError stay NULL.
  PROCESS_INFORMATION started{};
  if (!::CreateProcessA(path.c_str(), writable.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                        nullptr, &startup, &started))
    return fail_last();
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  *pid = static_cast<int32_t>(started.dwProcessId);
  return 0;
}

}  // namespace zudiri::sys
