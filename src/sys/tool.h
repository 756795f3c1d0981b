// What the zu tool needs from the operating system beyond the library's
// public API: flock(1)'s lock and hand-over, a look at a path, the locale's
// text, and the receiving end of the trace channel. Built into a small
// static library linked only into zu; the shared library never carries it.
//
// Same conventions as sys.h: 0 on success, else an errno value that errno
// is left set to as well. zu is built for Linux only: the Windows side
// answers ENOSYS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zudiri::sys::tool {

// ---- zu lock ---------------------------------------------------------------

// Opens `path` to lock as flock(1) does: created when missing; a directory,
// or a file that may only be read, is opened for reading (errno then tells
// why the first try failed when the second finds nothing). The descriptor
// stays open across run_in_place, so that the command inherits the lock.
int open_lock_file(const std::string &path, bool shared, int *descriptor) noexcept;
// One try at the flock(2) lock of the whole file, shared or exclusive,
// never waiting: EWOULDBLOCK while another holder keeps it out.
int try_whole_file_lock(int descriptor, bool shared) noexcept;
void release_whole_file_lock(int descriptor) noexcept;
// Replaces this process with `command` (its first word searched along the
// PATH), which inherits every descriptor opened without close-on-exec.
// Returns only when the command could not be started, with the cause.
int run_in_place(const std::vector<std::string> &command);

// ---- paths and streams -----------------------------------------------------

enum class FileKind { regular, directory, other };

struct FileFacts {
  FileKind kind = FileKind::other;
  int64_t size = 0;  // bytes
  // Together they tell one file from another, under any of its names.
  uint64_t device = 0;
  uint64_t node = 0;
};

// What is at `path`, symbolic links followed; ENOENT when nothing is.
int look_at(const std::string &path, FileFacts *facts) noexcept;
// Whether standard error is a terminal, where progress may be drawn.
bool error_output_is_terminal() noexcept;

// ---- text ------------------------------------------------------------------

// The character set of the current C locale as the C library names it
// ("UTF-8", "ANSI_X3.4-1968"); set the locale first.
std::string locale_charset();
// `text` from character set `from` into `to`. EINVAL when either set is
// unknown or the text is cut short, EILSEQ when a character has no place
// in `to`.
int convert_text(const std::string &text, const char *from, const char *to, std::string *result);

// ---- zu trace listen -------------------------------------------------------

// The receiving end of the library's trace channel (trace_channel()).
// Messages sent while no one listens are dropped by the sender.
class TraceListener {
 public:
  TraceListener();
  TraceListener(const TraceListener &) = delete;
  TraceListener &operator=(const TraceListener &) = delete;
  // Stops listening and removes the channel it bound.
  ~TraceListener();

  // The channel's path, known before open.
  const std::string &channel() const { return channel_; }
  // Binds the channel so that only this user may send to it; a channel
  // left behind by a listener that ended abruptly is taken over. From then
  // on SIGINT and SIGTERM ask receive to stop. ENAMETOOLONG when the path
  // does not fit a socket's address, EPERM when something other than a
  // socket of this user's stands there, EADDRINUSE when another listener
  // has it.
  int open() noexcept;
  // Waits for the next message. ECANCELED once asked to stop.
  int receive(std::string *message);

 private:
  std::string channel_;
  int descriptor_ = -1;
  bool bound_ = false;
};

}  // namespace zudiri::sys::tool
