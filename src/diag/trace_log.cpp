// Trace output and appended trace and log files.
//
// Log lines end as the file's lines already do (its first line end
// decides; a new or empty file gets the platform's own, LF on Linux, CR LF
// on Windows): with CR LF each "\n" of the caller's text reaches the disk as
// "\r\n", with LF the text goes as it is. Writers to one file
// exclude each other through the lock on its first 30 bytes, the same range
// that zoLockFile takes, and the size test and the emptying of a full log
// happen under that lock, so a writer never empties the file under another
// writer's line.
#include "diag/trace_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/retry.h"
#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace zudiri {

namespace {

constexpr int64_t kLogSizeLimit = 10485760;  // 10 MiB
constexpr const char *kStampFormat = "%Y/%m/%d %H:%M:%S";

std::atomic<int32_t> trace_switch{1};
std::atomic<int64_t> log_size_limit{kLogSizeLimit};

bool tracing() noexcept { return trace_switch.load(std::memory_order_relaxed) != 0; }

// Formats the caller's text; empty when formatting failed.
std::string format_text(const char *format, va_list args) {
  if (format == nullptr) return {};
  zoString text = nullptr;
  const char *result = zoFormatStringEx(&text, format, args);
  std::string copy = result != nullptr ? result : "";
  zoFreeString(&text);
  return copy;
}

// "\n" becomes "\r\n"; a "\r\n" that is already there stays as it is.
void append_crlf(std::string &out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool after_cr = i > 0 ? text[i - 1] == '\r' : (!out.empty() && out.back() == '\r');
    if (c == '\n' && !after_cr) out.push_back('\r');
    out.push_back(c);
  }
}

// Takes the writers' lock on the first 30 bytes. Writers meet each other
// far more often than a held named lock, and each holds the lock for one
// write only, so the wait polls in milliseconds rather than in the whole
// seconds of a waiting zoFlock, within the same budget of about nine
// seconds; after that the text is written all the same.
void lock_for_writing(int fd) noexcept {
  zudiri::wait_for_lock(
      9000, [&] { return zoFlock(fd, ZO_LOCK_EX | ZO_LOCK_NB); }, 50);
}

#ifdef _WIN32
constexpr bool kCrLfByDefault = true;
#else
constexpr bool kCrLfByDefault = false;
#endif

// Whether the open file's first line ends in CR LF; the platform's choice
// when it has no line end yet or cannot be read.
bool uses_crlf(int fd) noexcept {
  char head[4096];
  long got = sys::read_start(fd, head, sizeof head);
  if (got <= 0) return kCrLfByDefault;
  std::string_view text(head, static_cast<size_t>(got));
  size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return kCrLfByDefault;
  return lf > 0 && text[lf - 1] == '\r';
}

// Appends `head` and `text` to `path` under the file's lock, with the line
// ends the file uses; with `limit` above 0, a file of `limit` bytes or more
// is emptied first.
void append_locked(const char *path, const std::string &head, std::string_view text,
                   int64_t limit) {
  // Both forms are made first: nothing may fail while the file is open.
  std::string as_is = head + std::string(text);
  std::string crlf = head;
  append_crlf(crlf, text);
  int fd = -1;
  if (sys::open_for_append(path, &fd) != 0) return;
  // Appending leaves the position at 0 until the first write, so this locks
  // the first 30 bytes.
  lock_for_writing(fd);
  int64_t size = 0;
  if (limit > 0 && sys::descriptor_size(fd, &size) == 0 && size >= limit) {
    sys::empty_descriptor(fd);
  }
  const std::string &data = uses_crlf(fd) ? crlf : as_is;
  sys::write_all(fd, data.data(), data.size());
  sys::close_descriptor(fd);  // also releases the lock
}

}  // namespace

namespace diag {

int64_t set_log_size_limit(int64_t bytes) noexcept {
  return log_size_limit.exchange(bytes > 0 ? bytes : kLogSizeLimit);
}

}  // namespace diag

}  // namespace zudiri

using namespace zudiri;

extern "C" {

void zoInitTrace(int32_t on) { trace_switch.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }

void zoTrace(const char *format, ...) {
  if (!tracing() || format == nullptr) return;
  va_list args;
  va_start(args, format);
  guarded_void([&] {
    std::string channel = sys::trace_channel();
    // Nothing is formatted while no one of our own listens.
    if (!sys::trace_reader_present(channel.c_str())) return;
    std::string text = format_text(format, args);
    if (!text.empty()) sys::send_trace(channel.c_str(), text);
  });
  va_end(args);
}

void zoFileTrace(const char *path, const char *format, ...) {
  if (!tracing() || zoIsEmptyString(path) == 0 || format == nullptr) return;
  va_list args;
  va_start(args, format);
  guarded_void([&] { append_locked(path, {}, format_text(format, args), 0); });
  va_end(args);
}

void zoFileLog(const char *path, const char *format, ...) {
  if (!tracing() || zoIsEmptyString(path) == 0 || format == nullptr) return;
  va_list args;
  va_start(args, format);
  guarded_void([&] {
    char stamp[28];
    zoGetCurrentTime(stamp, kStampFormat);
    append_locked(path, std::string(stamp) + ": ", format_text(format, args),
                  log_size_limit.load(std::memory_order_relaxed));
  });
  va_end(args);
}

}  // extern "C"
