// zu trace listen: the receiving end of the library's trace channel.
// zoTrace sends each message as one datagram to a socket of the calling
// user; this binds that socket and prints every message as it arrives.
#include "trace_listen.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "sys/tool.h"

namespace zu {
namespace {

// Why the channel cannot be bound, in the tool's words.
std::string refusal(int error) {
  switch (error) {
    case ENAMETOOLONG: return "path too long for a socket";
    case EPERM: return "exists and is not this user's trace socket";
    case EADDRINUSE: return "another listener is running";
    default: return std::strerror(error);
  }
}

}  // namespace

int trace_listen(long count, std::string &error) {
  zudiri::sys::tool::TraceListener listener;
  if (int e = listener.open(); e != 0) {
    error = listener.channel() + ": " + refusal(e);
    return kFailed;
  }
  std::cerr << "zu: listening on " << listener.channel() << "\n";
  std::string message;
  for (long received = 0; count <= 0 || received < count; ++received) {
    int e = listener.receive(&message);
    if (e == ECANCELED) break;
    if (e != 0) {
      error = std::strerror(e);
      break;
    }
    std::cout.write(message.data(), static_cast<std::streamsize>(message.size()));
    std::cout << std::endl;
  }
  return error.empty() ? kOk : kFailed;
}

}  // namespace zu
