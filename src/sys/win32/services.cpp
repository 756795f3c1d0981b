// Processes, clocks and host services on Windows.
#include <winsock2.h>  // also brings <windows.h>, which must follow it

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sys/sys.h"
#include "sys/win32/failure.h"

namespace zudiri::sys {

// Wraps Windows process, clock and host calls in small functions that report failure through the
// fail helpers. Clock ticks become seconds and microseconds. Processes are probed, ended or
// started detached from a quoted command line. The machine is identified by its IPv4 address or,
// failing that, by a hash of the installation id. start_sockets must succeed before host_ipv4 can
// call gethostname, and stop_sockets undoes it. A zero or negative pause in sleep_ms returns at
// once.
void sleep_ms(int milliseconds) noexcept {
  if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
}

int32_t process_id() noexcept { return static_cast<int32_t>(::GetCurrentProcessId()); }

// ---- time -------------------------------------------------------------------

void time_of_day(int64_t *seconds, int32_t *microseconds) noexcept {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // 100 ns steps since 1601-01-01.
  uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Moves the count to the Unix epoch; for example, 15 000 000 ticks left over give 1 s and 500
  // 000 µs.
  ticks -= 116444736000000000ULL;
  *seconds = static_cast<int64_t>(ticks / 10000000ULL);
  *microseconds = static_cast<int32_t>((ticks % 10000000ULL) / 10);
}

// _tzset loads the zone first, then _timezone gives its offset in seconds west of UTC; daylight is
// flattened to 0 or 1.
void local_zone(int32_t *seconds_west, int32_t *daylight) noexcept {
  ::_tzset();
  *seconds_west = static_cast<int32_t>(::_timezone);
  *daylight = ::_daylight != 0 ? 1 : 0;
}

int local_time(int64_t seconds, std::tm *out) noexcept {
  __time64_t t = static_cast<__time64_t>(seconds);
  // _localtime64_s returns an errno value on failure, and that value is passed on.
  int e = ::_localtime64_s(out, &t);
  return e == 0 ? 0 : fail_with(e);
}

// ---- stop event and processes ---------------------------------------------

int set_stop_event(int32_t pid) noexcept {
  char name[32];
  std::snprintf(name, sizeof name, "zoevent%d", static_cast<int>(pid));
  // The named event must already exist; it is opened with only the right to set it, and a missing
  // one is ENOENT.
  HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  if (event == nullptr) return fail_with(ENOENT);
  BOOL ok = ::SetEvent(event);
  // The error is read before CloseHandle, which could overwrite it.
  DWORD error = ::GetLastError();
  ::CloseHandle(event);
  return ok ? 0 : fail_win32(error);
}

int send_signal(int32_t pid, int signal) noexcept {
  if (pid <= 0) return fail_with(EINVAL);
  // Signal 0 only asks whether the process lives, which needs query and wait rights; any other
  // signal needs the right to terminate.
  DWORD access = signal == 0 ? PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE : PROCESS_TERMINATE;
  HANDLE process = ::OpenProcess(access, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    DWORD error = ::GetLastError();
    // Access denied means the process exists, so it is EPERM; any other failure counts as no such
    // process.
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

int run_shell(const char *command, int *status) noexcept {
  // The runtime's system() runs the command interpreter (COMSPEC).
  errno = 0;
  int rc = std::system(command);
  // -1 with errno set means the interpreter could not be started; otherwise rc is the command's
  // status, passed back as is.
  if (rc == -1 && errno != 0) return fail();
  *status = rc;
  return 0;
}

int find_program(const char *name, std::string *path) {
  // A name with a separator or a drive colon is used as given, without a search.
  if (std::strpbrk(name, "\\/:") != nullptr) {
    *path = name;
    return 0;
  }
  char found[MAX_PATH + 1];
  // SearchPathA returns the size it needs when the buffer is too small, hence the second check.
  DWORD n = ::SearchPathA(nullptr, name, ".exe", sizeof found, found, nullptr);
  if (n == 0) return fail_with(ENOENT);
  if (n >= sizeof found) return fail_with(ENAMETOOLONG);
  *path = found;
  return 0;
}

namespace {

// One argument quoted as the runtime's command-line parser reads it back.
void append_quoted(std::string &line, const std::string &argument) {
  // A nonempty argument without blanks or quotes goes in bare; an empty one still needs quotes to
  // count as an argument.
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
    // Backslashes count only before a quote: there each is doubled, plus one more to escape the
    // quote, so a\"b becomes "a\\\"b".
    if (c == '"')
      line.append(backslashes * 2 + 1, '\\');
    else
      line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  // Trailing backslashes are doubled so that the closing quote is not escaped.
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
  // CreateProcessA may write into its command line, so it gets a writable copy.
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

// ---- host ---------------------------------------------------------------------

int host_ipv4(unsigned char address[4]) noexcept {
  char name[256] = {};
  // One byte is held back so the name stays terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return fail_with(::WSAGetLastError());
  hostent *host = ::gethostbyname(name);
  if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr)
    return fail_with(EHOSTUNREACH);
  // Only the first address is taken, as its four IPv4 bytes.
  std::memcpy(address, host->h_addr_list[0], 4);
  return 0;
}

int machine_identity(unsigned char identity[4]) noexcept {
  // A loopback address, with first byte 127, does not tell machines apart, so the installation id
  // is used instead.
  if (host_ipv4(identity) == 0 && identity[0] != 127) return 0;
  // The id Windows gives each installation.
  char guid[64] = {};
  DWORD size = sizeof guid;
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid,
                     &size) != ERROR_SUCCESS ||
      guid[0] == '\0')
    return fail_with(ENOENT);
  // Hashes the id string byte by byte, xor then multiply, and stores the 32-bit result low byte
  // first.
  uint32_t hash = 2166136261u;
  for (const char *c = guid; *c != '\0'; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  for (int i = 0; i < 4; ++i) identity[i] = static_cast<unsigned char>(hash >> (8 * i));
  return 0;
}

bool start_sockets() noexcept {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  // Only version 1.x is accepted; anything else is cleaned up at once, so the startup stays
  // balanced.
  if (LOBYTE(data.wVersion) != 1) {
    ::WSACleanup();
    return false;
  }
  return true;
}

void stop_sockets() noexcept { ::WSACleanup(); }

}  // namespace zudiri::sys
