// Profile files edited on disk one value or one line per call.
//
// Lines are read as text: CR LF arrives as LF, and a line is taken in pieces
// of at most 255 characters, each matched by itself. Every line end written
// is CR LF. A rewrite builds the whole new text, writes it to a work file of
// its own beside the profile, flushes it to disk and renames it over the
// profile in one step, all under a lock on the profile file itself, so
// concurrent rewrites never lose each other's changes, and a crash leaves
// the old or the new profile, whole. A missing profile is made the same
// way, renamed into place only while no file stands there, so it never
// exists half made or empty. Appending a line goes the same way,
// keeping the bytes of the lines already there. A UTF-8 byte-order mark at
// the start is no part of the first line, and a rewrite keeps it.
//
// Names match whole, as the profile object reads the file: a header is the
// requested section when its whole name equals it, a line is the key's when
// its whole key (trimmed, before the first '=') equals it, both ignoring
// ASCII case; the section ends at the next header, and only its first
// occurrence counts.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "file/replacement.h"
#include "frame/shared.h"
#include "profile/rewrite_wait.h"
#include "profile/text.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace zudiri::profile {

namespace {
std::atomic<int> rewrite_wait_ms{kRewriteWaitMs};
}  // namespace

void set_rewrite_wait(int milliseconds) noexcept { rewrite_wait_ms.store(milliseconds); }

}  // namespace zudiri::profile

namespace {

using zudiri::profile::as_text;
using zudiri::profile::kByteOrderMark;
using zudiri::profile::kPiece;
using zudiri::profile::same_name;
using zudiri::profile::trim;

// Paths below 260 characters; a rewritten one within the 251 callers keep to.
constexpr size_t kMaxPath = ZO_MAX_PATH - 1;
constexpr size_t kMaxRewrittenPath = 251;

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// Reads the whole of a regular file as text (CR LF becomes LF), without the
// byte-order mark, which `mark` receives when asked for; keeps the bytes as
// they stand when `raw_out` asks for them. Returns 0 or an errno.
int read_text(const char *path, std::string &text, std::string *raw_out = nullptr,
              std::string *mark = nullptr) {
  std::FILE *stream = nullptr;
  if (int error = zudiri::sys::open_regular_for_reading(path, &stream); error != 0) return error;
  std::unique_ptr<std::FILE, FileCloser> file(stream);
  std::string raw;
  for (size_t got = 1; got > 0;) {
    size_t used = raw.size();
    raw.resize(used + 64 * 1024);
    got = std::fread(raw.data() + used, 1, raw.size() - used, file.get());
    raw.resize(used + got);
  }
  if (std::ferror(file.get())) return errno != 0 ? errno : EIO;
  std::string_view rest(raw);
  if (rest.starts_with(kByteOrderMark)) {
    rest.remove_prefix(kByteOrderMark.size());
    if (mark != nullptr) *mark = kByteOrderMark;
  }
  size_t crlf = rest.find("\r\n");
  if (crlf == std::string_view::npos && raw_out == nullptr && rest.size() == raw.size()) {
    text = std::move(raw);  // nothing to translate
    return 0;
  }
  text.clear();
  text.reserve(raw.size());
  for (; crlf != std::string_view::npos; crlf = rest.find("\r\n")) {
    text.append(rest.data(), crlf);
    text += '\n';
    rest.remove_prefix(crlf + 2);
  }
  text.append(rest);
  if (raw_out != nullptr) *raw_out = std::move(raw);
  return 0;
}

// The pieces of a text, each at most 255 characters, ending after an LF.
class Pieces {
 public:
  explicit Pieces(std::string_view text) : rest_(text) {}
  bool next(std::string_view &piece) {
    if (rest_.empty()) return false;
    size_t take = std::min(kPiece, rest_.size());
    auto lf = rest_.substr(0, take).find('\n');
    if (lf != std::string_view::npos) take = lf + 1;
    piece = rest_.substr(0, take);
    rest_.remove_prefix(take);
    return true;
  }

 private:
  std::string_view rest_;
};

bool has_line_end(std::string_view piece) { return !piece.empty() && piece.back() == '\n'; }

std::string_view without_line_end(std::string_view piece) {
  return has_line_end(piece) ? piece.substr(0, piece.size() - 1) : piece;
}

// Appends a piece with its line end, if any, written as CR LF.
void copy_piece(std::string &out, std::string_view piece) {
  if (has_line_end(piece)) {
    out.append(piece.data(), piece.size() - 1);
    out += "\r\n";
  } else {
    out.append(piece);
  }
}

bool is_header(std::string_view piece) { return !piece.empty() && piece.front() == '['; }

bool header_names(std::string_view piece, std::string_view section) {
  return same_name(zudiri::profile::header_name(as_text(piece)), section);
}

bool is_blank(std::string_view piece) { return trim(as_text(piece)).empty(); }

// A line that is the key's: its whole key equals `key`. A line without '='
// counts by its whole trimmed text, so "port" alone ends a search for port.
bool names_key(std::string_view piece, std::string_view key) {
  std::string_view text = as_text(piece);
  if (text.empty() || text.front() == ';' || text.front() == '#') return false;
  auto equals = text.find('=');
  if (equals == std::string_view::npos) {
    std::string_view whole = trim(text);
    return !whole.empty() && same_name(whole, key);
  }
  return same_name(trim(text.substr(0, equals)), key);
}

// The key's line in the first section of that name, or nothing.
bool find_key_line(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view &line) {
  Pieces pieces(text);
  std::string_view piece;
  bool inside = false;
  while (pieces.next(piece)) {
    if (is_header(piece)) {
      if (inside) return false;
      inside = header_names(piece, section);
      continue;
    }
    if (inside && names_key(piece, key)) {
      line = piece;
      return true;
    }
  }
  return false;
}

// The trimmed value of a key line, or false when it has no '='.
bool value_of(std::string_view line, std::string_view &value) {
  std::string_view text = as_text(line);
  auto equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  value = trim(text.substr(equals + 1));
  return true;
}

// Serialises the read-modify-write of one profile file, however it is
// named, and gives up after a bounded wait.
class RewriteLock {
 public:
  explicit RewriteLock(const char *path) {
    bool created = false;
    error_ = zudiri::sys::lock_for_rewrite(path, false, zudiri::profile::rewrite_wait_ms.load(),
                                           &handle_, &created);
  }
  ~RewriteLock() { zudiri::sys::unlock_rewrite(handle_); }
  RewriteLock(const RewriteLock &) = delete;
  RewriteLock &operator=(const RewriteLock &) = delete;
  bool held() const { return error_ == 0; }
  int error() const { return error_; }

 private:
  intptr_t handle_ = -1;
  int error_ = 0;
};

// A refusal: -1 with errno saying why.
int32_t refuse(int error) {
  errno = error;
  return -1;
}

// Puts `text` in place of the profile through a work file of its own, under
// the rewrite lock; work files that killed writers left go first.
int32_t replace_with(const char *path, const std::string &text) {
  zudiri::FileReplacement replacement;
  if (replacement.begin(path) != 0) return -1;
  replacement.remove_stale_work_files();
  if (std::fwrite(text.data(), 1, text.size(), replacement.stream()) != text.size()) return -1;
  return replacement.commit() == 0 ? 0 : -1;
}

// Makes a missing profile with `text` in one step that never replaces a
// file: EEXIST when another writer made it first.
int32_t create_with(const char *path, const std::string &text) {
  zudiri::FileReplacement replacement;
  if (replacement.begin(path) != 0) return -1;
  if (replacement.target_exists()) return refuse(EEXIST);
  if (std::fwrite(text.data(), 1, text.size(), replacement.stream()) != text.size()) return -1;
  return replacement.commit(true) == 0 ? 0 : -1;
}

// Runs `edit` on the profile under its rewrite lock. A missing profile is
// made whole with `fresh` instead, never as an empty file first: a failed
// call leaves no file behind, and no writer ever takes another's half-made
// file for an existing profile. Without `fresh` a missing profile is ENOENT.
template <typename Edit>
int32_t rewrite(const char *path, const std::string *fresh, Edit edit) {
  // A profile made and removed again by others over and over gives up.
  for (int attempt = 0; attempt < 100; ++attempt) {
    {
      RewriteLock lock(path);
      if (lock.held()) return edit();
      if (lock.error() != ENOENT || fresh == nullptr) return -1;
    }
    if (create_with(path, *fresh) == 0) return 0;
    if (errno != EEXIST) return -1;
  }
  return refuse(EAGAIN);
}

// A path that may be used, or false with errno saying why not.
bool usable_path(const char *path, size_t limit) {
  if (zoIsEmptyString(path) == 0) {
    errno = EINVAL;
    return false;
  }
  if (std::strlen(path) > limit) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

// The new text of a profile with `line` (ending in CR LF) as the key's line.
std::string with_key_line(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view line) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + line.size() + section.size() + 8);
  Pieces pieces(text);
  std::string_view piece;
  bool inside = false;
  bool seen = false;  // the section's first header
  bool done = false;  // the key's line written
  bool last_ended = true;
  size_t section_end = 0;  // after the section's last non-blank line
  while (pieces.next(piece)) {
    last_ended = has_line_end(piece);
    if (is_header(piece)) {
      if (inside && !done) {
        // A new key goes last in its own section, before the blank lines
        // that lead to the next header.
        std::string insert(line);
        if (section_end > 0 && out[section_end - 1] != '\n') insert.insert(0, "\r\n");
        out.insert(section_end, insert);
        done = true;
      }
      inside = !seen && header_names(piece, section);
      seen = seen || inside;
      copy_piece(out, piece);
      section_end = out.size();
      continue;
    }
    if (inside && !done && names_key(piece, key)) {
      out.append(line);
      done = true;
      continue;
    }
    copy_piece(out, piece);
    if (inside && !is_blank(piece)) section_end = out.size();
  }
  if (!seen) {
    out += "\r\n[";
    out.append(section);
    out += "]\r\n";
  } else if (!done && !last_ended) {
    out += "\r\n";
  }
  if (!done) out.append(line);
  return out;
}

int32_t set_line(const char *path, const char *section, const char *key, const std::string &value) {
  if (!usable_path(path, kMaxRewrittenPath)) return -1;
  if (section == nullptr || key == nullptr || !zudiri::profile::writable_section(section) ||
      !zudiri::profile::writable_entry(key, value))
    return refuse(EINVAL);
  std::string line = std::string(key) + "=" + value + "\r\n";
  std::string fresh = "[" + std::string(section) + "]\r\n" + line;
  return rewrite(path, &fresh, [&] {
    std::string text, mark;
    int error = read_text(path, text, nullptr, &mark);
    if (error == ENOENT) return replace_with(path, fresh);
    if (error != 0) return refuse(error);
    return replace_with(path, mark + with_key_line(text, section, key, line));
  });
}

// The text of a line-list call, or false when it cannot be made or is
// longer than a line may be.
bool format_line(std::string &out, const char *format, va_list args) {
  if (format == nullptr) {
    errno = EINVAL;
    return false;
  }
  char buffer[kPiece + 1];
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0 || static_cast<size_t>(n) > kPiece) {
    errno = EINVAL;
    return false;
  }
  out.assign(buffer, static_cast<size_t>(n));
  return true;
}

bool equals_line(std::string_view piece, std::string_view wanted) {
  return same_name(as_text(without_line_end(piece)), wanted);
}

int32_t add_to(const char *path, const std::string &wanted);

int32_t add_line(const char *path, const char *format, va_list args) {
  std::string wanted;
  if (!usable_path(path, kMaxPath) || !format_line(wanted, format, args)) return -1;
  std::string fresh = wanted + "\r\n";
  return rewrite(path, &fresh, [&] { return add_to(path, wanted); });
}

int32_t add_to(const char *path, const std::string &wanted) {
  std::string text, out;
  int error = read_text(path, text, &out);
  if (error != 0 && error != ENOENT) return refuse(error);
  Pieces pieces(text);
  std::string_view piece;
  bool any = false;
  bool last_ended = true;
  while (pieces.next(piece)) {
    if (equals_line(piece, wanted)) {
      errno = EEXIST;
      return -2;
    }
    any = true;
    last_ended = has_line_end(piece);
  }
  // The lines already there keep their bytes; only the new text is added.
  if (any && !last_ended) out += "\r\n";
  out += wanted;
  out += "\r\n";
  return replace_with(path, out);
}

int32_t delete_from(const char *path, const std::string &wanted);

int32_t delete_line(const char *path, const char *format, va_list args) {
  std::string wanted;
  if (!usable_path(path, kMaxRewrittenPath) || !format_line(wanted, format, args)) return -1;
  RewriteLock lock(path);
  // No directory: no file either, which is "not found", not a failure.
  if (!lock.held()) return lock.error() == ENOENT ? -2 : -1;
  return delete_from(path, wanted);
}

int32_t delete_from(const char *path, const std::string &wanted) {
  std::string text, mark;
  int error = read_text(path, text, nullptr, &mark);
  if (error == ENOENT) return -2;
  if (error != 0) return refuse(error);
  std::string out = mark;
  out.reserve(mark.size() + text.size() + text.size() / 16 + 2);
  Pieces pieces(text);
  std::string_view piece;
  bool deleted = false;
  bool any = false;
  bool last_ended = true;
  while (pieces.next(piece)) {
    any = true;
    last_ended = has_line_end(piece);
    if (!deleted && equals_line(piece, wanted)) {
      deleted = true;
      continue;
    }
    copy_piece(out, piece);
  }
  if (!deleted) {
    errno = ENOENT;
    return -2;  // the file stays as it is
  }
  if (any && !last_ended) out += "\r\n";
  return replace_with(path, out);
}

// Clamps as a 32-bit atol does on overflow.
int32_t to_long(std::string_view value) {
  std::string text(value);
  long long n = std::strtoll(text.c_str(), nullptr, 10);
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

}  // namespace

extern "C" {

char *zoGetProfileStr(const char *fileName, const char *section, const char *key, char *buffer,
                      const char *defaultValue) {
  if (buffer == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (defaultValue != nullptr) std::memmove(buffer, defaultValue, std::strlen(defaultValue) + 1);
  zudiri::guarded_void([&] {
    if (!usable_path(fileName, kMaxPath) || section == nullptr || key == nullptr) return;
    std::string text;
    if (read_text(fileName, text) != 0) return;
    std::string_view line, value;
    if (!find_key_line(text, section, key, line) || !value_of(line, value)) return;
    std::memcpy(buffer, value.data(), value.size());  // at most 254 characters
    buffer[value.size()] = '\0';
  });
  return buffer;
}

int32_t zoGetProfileLong(const char *fileName, const char *section, const char *key,
                         int32_t defaultValue) {
  return zudiri::guarded(defaultValue, [&] {
    if (!usable_path(fileName, kMaxPath) || section == nullptr || key == nullptr)
      return defaultValue;
    std::string text;
    if (read_text(fileName, text) != 0) return defaultValue;
    std::string_view line, value;
    if (!find_key_line(text, section, key, line) || !value_of(line, value)) return defaultValue;
    return to_long(value);
  });
}

int32_t zoSetProfileStr(const char *fileName, const char *section, const char *key,
                        const char *value) {
  return zudiri::guarded(-1, [&] {
    if (value == nullptr) return refuse(EINVAL);
    return set_line(fileName, section, key, value);
  });
}

int32_t zoSetProfileLong(const char *fileName, const char *section, const char *key,
                         int32_t value) {
  return zudiri::guarded(-1,
                         [&] { return set_line(fileName, section, key, std::to_string(value)); });
}

int32_t zoAddProfileStr(const char *fileName, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = zudiri::guarded(-1, [&] { return add_line(fileName, format, args); });
  va_end(args);
  return result;
}

int32_t zoDelProfileStr(const char *fileName, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = zudiri::guarded(-1, [&] { return delete_line(fileName, format, args); });
  va_end(args);
  return result;
}

}  // extern "C"
