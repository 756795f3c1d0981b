// zu trace listen: the receiving end of the library's trace channel.
// zoTrace sends each message as one datagram to a socket of the calling
// user; this binds that socket and prints every message as it arrives.
#include "trace_listen.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace zu {
namespace {

volatile sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

// Where zoTrace sends: the same rule the library follows.
std::string channel_path() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/zudiri-trace.sock";
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  return dir + "/zudiri-trace-" + std::to_string(getuid()) + ".sock";
}

// True when another process already receives on `path`.
bool someone_listens(const sockaddr_un &address) {
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool listening =
      connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  close(probe);
  return listening;
}

}  // namespace

int trace_listen(long count, std::string &error) {
  std::string path = channel_path();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = path + ": path too long for a socket";
    return kFailed;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
      error = path + ": exists and is not this user's trace socket";
      return kFailed;
    }
    if (someone_listens(address)) {
      error = path + ": another listener is running";
      return kFailed;
    }
    unlink(path.c_str());  // left behind by a listener that ended abruptly
  }

  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return kFailed;
  }
  mode_t old_mask = umask(077);  // only this user may send to it
  int bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  umask(old_mask);
  if (bound != 0) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    return kFailed;
  }

  struct sigaction action {};
  action.sa_handler = request_stop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  std::cerr << "zu: listening on " << path << "\n";
  std::vector<char> message(65536);
  for (long received = 0; !stop_requested && (count <= 0 || received < count);) {
    ssize_t n = recv(fd, message.data(), message.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      break;
    }
    std::cout.write(message.data(), n);
    std::cout << std::endl;
    ++received;
  }
  close(fd);
  unlink(path.c_str());
  return error.empty() ? kOk : kFailed;
}

}  // namespace zu
