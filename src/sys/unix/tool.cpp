// The zu tool's own needs on Linux (see sys/tool.h).
#include "sys/tool.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/internal.h"

namespace zudiri::sys::tool {

// ---- zu lock ---------------------------------------------------------------

int open_lock_file(const std::string &path, bool shared, int *descriptor) noexcept {
  // No O_CLOEXEC: the descriptor is handed on to the command.
  int fd = ::open(path.c_str(), (shared ? O_RDONLY : O_RDWR) | O_CREAT | O_NOCTTY, 0666);
  // When creating or writing is refused (a directory, no write permission, a read-only file
  // system), the file is opened read-only without creating it; flock takes either kind of lock on
  // a read-only descriptor.
  if (fd < 0 && (errno == EISDIR || errno == EACCES || errno == EROFS)) {
    int first = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY);
    // A file that is also missing on the retry reports the first refusal, which says more than
    // ENOENT.
    if (fd < 0 && errno == ENOENT) errno = first;
  }
  if (fd < 0) return fail();
  *descriptor = fd;
  return 0;
}

// Never waits. A conflicting holder gives EWOULDBLOCK, and only EINTR is retried.
int try_whole_file_lock(int descriptor, bool shared) noexcept {
  int rc;
  do rc = ::flock(descriptor, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  return fail_with(errno == EWOULDBLOCK ? EWOULDBLOCK : fail());
}

// Errors are ignored; closing the descriptor also drops the lock.
void release_whole_file_lock(int descriptor) noexcept { ::flock(descriptor, LOCK_UN); }

// Returns only when exec fails. execvp searches PATH when command[0] has no slash. Descriptors
// opened without O_CLOEXEC, such as the lock file, stay open in the command, so its lock stays
// held.
int run_in_place(const std::vector<std::string> &command) {
  if (command.empty()) return fail_with(EINVAL);
  std::vector<char *> argv;
  // One extra slot for the null that ends argv.
  argv.reserve(command.size() + 1);
  for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  return fail();
}

// ---- paths and streams -----------------------------------------------------

int look_at(const std::string &path, FileFacts *facts) noexcept {
  struct stat st;
  // stat follows links, so the facts describe the target. Device and inode let a caller tell
  // whether two paths name one file.
  if (::stat(path.c_str(), &st) != 0) return fail();
  facts->kind = S_ISREG(st.st_mode)   ? FileKind::regular
                : S_ISDIR(st.st_mode) ? FileKind::directory
                                      : FileKind::other;
  facts->size = static_cast<int64_t>(st.st_size);
  facts->device = static_cast<uint64_t>(st.st_dev);
  facts->node = static_cast<uint64_t>(st.st_ino);
  return 0;
}

bool error_output_is_terminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

// ---- text ------------------------------------------------------------------

std::string locale_charset() { return ::nl_langinfo(CODESET); }

namespace {

// Owns one iconv descriptor. iconv_open reports failure as (iconv_t)-1, which ok() detects and the
// destructor skips. Copying is disabled so the descriptor is closed once.
class Conversion {
 public:
  Conversion(const char *to, const char *from) : cd_(::iconv_open(to, from)) {}
  ~Conversion() {
    if (ok()) ::iconv_close(cd_);
  }
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

int convert_text(const std::string &text, const char *from, const char *to, std::string *result) {
  Conversion conversion(to, from);
  if (!conversion.ok()) return fail();
  // Starts at four bytes per input byte plus 16 (10 bytes give 56) and doubles on E2BIG.
  std::string out(text.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  size_t done = 0;
  // A second round with a null input writes the shift back to the initial
  // state, for the character sets that have one.
  for (bool flushing = false;;) {
    // A resize may move out's storage, so the output pointer is rebuilt from done each round. in
    // and in_left carry over, since iconv advances them.
    char *at = out.data() + done;
    size_t out_left = out.size() - done;
    size_t rc = flushing ? ::iconv(conversion.get(), nullptr, nullptr, &at, &out_left)
                         : ::iconv(conversion.get(), &in, &in_left, &at, &out_left);
    done = out.size() - out_left;
    // Success in the first round moves to the flush round, and success there ends the loop. Any
    // error but E2BIG, such as invalid input, fails.
    if (rc != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;
    } else if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      return fail();
    }
  }
  out.resize(done);
  *result = std::move(out);
  return 0;
}

// ---- zu trace listen -------------------------------------------------------

namespace {

// Written only by the signal handler; volatile sig_atomic_t is the type a handler may set.
volatile sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

int channel_address(const std::string &path, sockaddr_un *address) noexcept {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return fail_with(ENAMETOOLONG);
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return 0;
}

// True when another process already receives on the channel.
bool someone_listens(const std::string &path) noexcept {
  int probe = -1;
  // A connect succeeds only while some socket is bound at the path, so a leftover file fails it.
  // The probe is closed at once.
  if (datagram_connect(path.c_str(), 0, &probe) != 0) return false;
  ::close(probe);
  return true;
}

}  // namespace

TraceListener::TraceListener() : channel_(trace_channel()) {}

TraceListener::~TraceListener() {
  if (descriptor_ >= 0) ::close(descriptor_);
  // Unlinks only a path this listener bound itself.
  if (bound_) ::unlink(channel_.c_str());
}

int TraceListener::open() noexcept {
  sockaddr_un address;
  if (int e = channel_address(channel_, &address); e != 0) return e;
  // An existing path that is not this user's socket is refused. A live listener gives EADDRINUSE,
  // and a dead one's file is removed so bind can reuse the path. Any other result, such as a
  // missing path, goes straight to binding.
  if (int owned = socket_owned_by_user(channel_.c_str()); owned == EPERM) {
    return fail_with(EPERM);
  } else if (owned == 0) {
    if (someone_listens(channel_)) return fail_with(EADDRINUSE);
    ::unlink(channel_.c_str());  // left behind by a listener that ended abruptly
  }
  descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descriptor_ < 0) return fail();
  // bind creates the socket file under this mask, so only the owner may write to it.
  mode_t old_mask = ::umask(077);  // only this user may send to it
  int bound = ::bind(descriptor_, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  int error = bound != 0 ? fail() : 0;
  ::umask(old_mask);
  if (error != 0) return fail_with(error);
  bound_ = true;

  // sa_flags stays zero, so there is no SA_RESTART: a blocked recv returns EINTR, and receive
  // rechecks stop_requested.
  struct sigaction action {};
  action.sa_handler = request_stop;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return 0;
}

// Blocks for one datagram. Once SIGINT or SIGTERM has been caught after open, it returns ECANCELED
// with an empty message.
int TraceListener::receive(std::string *message) {
  if (descriptor_ < 0) return fail_with(EBADF);
  message->resize(65536);  // room for one datagram; a longer one is cut
  while (!stop_requested) {
    ssize_t n = ::recv(descriptor_, message->data(), message->size(), 0);
    if (n >= 0) {
      // An empty datagram succeeds with an empty message.
      message->resize(static_cast<size_t>(n));
      return 0;
    }
    if (errno != EINTR) return fail();
  }
  message->clear();
  return fail_with(ECANCELED);
}

}  // namespace zudiri::sys::tool
