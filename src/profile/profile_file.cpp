// Profile files edited on disk one value or one line per call.
//
// A line is taken in pieces of at most 255 characters; only a line's first
// piece is matched, so the rest of a long line can never pass for a header
// or a key. Readers stop at their line and hold one buffer, whatever the
// file's size. A rewrite streams the file through the locked, resolve-once
// replacement of profile/rewrite.h and changes only the bytes it was asked
// to: every other line keeps its bytes, its spacing and its line end, and
// new lines get the line end the file already uses. A UTF-8 byte-order mark
// at the start is no part of the first line, and a rewrite keeps it.
//
// Names match whole, as the profile object reads the file: a header is the
// requested section when its whole name equals it, a line is the key's when
// its whole key (trimmed, before the first '=') equals it, both ignoring
// ASCII case; the section ends at the next header, and only its first
// occurrence counts.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "common/stream.h"
#include "frame/shared.h"
#include "profile/rewrite.h"
#include "profile/text.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

using zudiri::profile::equal_ignoring_case;
using zudiri::profile::kByteOrderMark;
using zudiri::profile::kPiece;
using zudiri::profile::RewriteOutput;
using zudiri::profile::trim;

// Paths below the system's limit. Where that is Windows' 260 bytes, a
// rewritten one stays within the 251 callers have kept to there.
constexpr size_t kMaxPath = zudiri::sys::kMaxPath - 1;
constexpr size_t kMaxRewrittenPath = zudiri::sys::kMaxPath == ZO_MAX_PATH ? 251 : kMaxPath;
// Blank lines held back to put a new key before them; beyond this they are
// written and the key goes after them.
constexpr size_t kMaxHeldBack = 1 << 20;

bool has_line_end(std::string_view piece) { return !piece.empty() && piece.back() == '\n'; }

std::string_view without_line_end(std::string_view piece) {
  if (has_line_end(piece)) piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  return piece;
}

// The file's lines, whose line end is the platform's until one is seen.
class Lines : public zudiri::profile::LineReader {
 public:
  using LineReader::LineReader;
  std::string_view line_end() const {
    std::string_view seen = LineReader::line_end();
    return seen.empty() ? zudiri::profile::platform_line_end() : seen;
  }
};

bool is_header(std::string_view text) { return !text.empty() && text.front() == '['; }

bool header_names(std::string_view text, std::string_view section) {
  return equal_ignoring_case(zudiri::profile::header_name(text), section);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

// A line that is the key's: its whole key equals `key`. A line without '='
// counts by its whole trimmed text, so "port" alone ends a search for port.
bool names_key(std::string_view text, std::string_view key) {
  if (text.empty() || text.front() == ';' || text.front() == '#') return false;
  auto equals = text.find('=');
  if (equals == std::string_view::npos) {
    std::string_view whole = trim(text);
    return !whole.empty() && equal_ignoring_case(whole, key);
  }
  return equal_ignoring_case(trim(text.substr(0, equals)), key);
}

// The trimmed value of a key line, or false when it has no '='.
bool value_of(std::string_view text, std::string_view &value) {
  auto equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  value = trim(text.substr(equals + 1));
  return true;
}

// Finds the key's line in the first section of that name, reading no
// further than that line, and hands its value to `found`.
template <typename Found>
bool read_value(const char *path, std::string_view section, std::string_view key, Found found) {
  std::FILE *stream = nullptr;
  if (zudiri::sys::open_regular_for_reading(path, &stream) != 0) return false;
  zudiri::UniqueFile file(stream);
  Lines lines(file.get());
  std::string_view piece, value;
  bool inside = false;
  while (lines.next(piece)) {
    std::string_view text = lines.text();
    if (!lines.starts_line()) continue;
    if (is_header(text)) {
      if (inside) return false;
      inside = header_names(text, section);
      continue;
    }
    if (inside && names_key(text, key)) {
      if (!value_of(text, value)) return false;
      found(value);
      return true;
    }
  }
  return false;
}

// A refusal: -1 with errno saying why.
int32_t refuse(int error) {
  errno = error;
  return -1;
}

// A path that may be used, or false with errno saying why not: its length
// stays within `limit` bytes.
bool usable_path(const char *path, size_t limit) {
  return zudiri::usable_path(path, limit + 1, EINVAL);
}

// Copies the file with `line` as the key's line: in place of the old one,
// else after the section's last line that is not blank, else in a new
// section at the end.
int with_key_line(std::FILE *in, RewriteOutput &out, std::string_view section, std::string_view key,
                  const std::string &content) {
  if (in == nullptr) {
    std::string_view end = zudiri::profile::platform_line_end();
    std::string text = "[";
    text += section;
    text += "]";
    text += end;
    text += content;
    text += end;
    out.write(text);
    return 0;
  }
  Lines lines(in);
  std::string_view piece;
  std::string held;  // blank lines after the section's last entry
  bool inside = false, seen = false, done = false, any = false;
  bool replacing = false;  // the rest of the replaced line is dropped
  auto put_line = [&] {
    out.write(content);
    out.write(lines.line_end());
    done = true;
  };
  auto release = [&] {
    out.write(held);
    held.clear();
  };
  while (lines.next(piece)) {
    // A byte-order mark alone is an empty profile.
    any = any || piece != kByteOrderMark;
    if (!lines.starts_line()) {
      if (replacing) {
        // The old line's own end stays.
        if (lines.ended()) out.write(piece.substr(piece.find_last_not_of("\r\n") + 1));
        continue;
      }
      (held.empty() ? out.write(piece) : void(held.append(piece)));
      continue;
    }
    replacing = false;
    std::string_view text = lines.text();
    if (is_header(text)) {
      if (inside && !done) put_line();
      release();
      inside = !seen && header_names(text, section);
      seen = seen || inside;
      out.write(piece);
      continue;
    }
    if (inside && !done && names_key(text, key)) {
      release();
      out.write(content);
      done = true;
      if (lines.ended()) {
        out.write(piece.substr(without_line_end(piece).size()));
      } else {
        replacing = true;
      }
      continue;
    }
    if (inside && !done && is_blank(text) && held.size() < kMaxHeldBack) {
      held.append(piece);
      continue;
    }
    release();
    out.write(piece);
  }
  if (lines.failed()) return errno != 0 ? errno : EIO;
  std::string_view end = lines.line_end();
  if (!seen) {
    // An empty line before the new section, or the end of a last line.
    if (any) out.write(end);
    out.write("[");
    out.write(section);
    out.write("]");
    out.write(end);
    put_line();
  } else if (!done) {
    if (held.empty() && !lines.ended()) out.write(end);
    put_line();
  }
  release();
  return 0;
}

int32_t set_line(const char *path, const char *section, const char *key, const std::string &value) {
  if (!usable_path(path, kMaxRewrittenPath)) return -1;
  if (section == nullptr || key == nullptr || !zudiri::profile::writable_section(section) ||
      !zudiri::profile::writable_entry(key, value))
    return refuse(EINVAL);
  std::string content = std::string(key) + "=" + value;
  return zudiri::profile::rewrite_stream(path, true, [&](std::FILE *in, RewriteOutput &out) {
    return with_key_line(in, out, section, key, content);
  });
}

// The text of a line-list call, or false when it cannot be made, is longer
// than a line may be, or would be more than one line.
bool format_line(std::string &out, const char *format, va_list args) {
  if (format == nullptr) {
    errno = EINVAL;
    return false;
  }
  char buffer[kPiece + 1];
  // Through the seam: the count and the text speak the runtime's one printf
  // language, as every other formatting call of the library does.
  int n = zudiri::sys::formatted_length(buffer, sizeof buffer, format, args);
  if (n < 0 || static_cast<size_t>(n) > kPiece) {
    errno = EINVAL;
    return false;
  }
  out.assign(buffer, static_cast<size_t>(n));
  if (zudiri::profile::has_line_break(out)) {
    errno = EINVAL;
    return false;
  }
  return true;
}

bool equals_line(std::string_view text, std::string_view wanted) {
  return equal_ignoring_case(without_line_end(text), wanted);
}

int32_t add_line(const char *path, const char *format, va_list args) {
  std::string wanted;
  if (!usable_path(path, kMaxPath) || !format_line(wanted, format, args)) return -1;
  int rc = zudiri::profile::rewrite_stream(path, true, [&](std::FILE *in, RewriteOutput &out) {
    if (in == nullptr) {
      out.write(wanted);
      out.write(zudiri::profile::platform_line_end());
      return 0;
    }
    Lines lines(in);
    std::string_view piece;
    bool any = false;
    while (lines.next(piece)) {
      if (lines.starts_line() && equals_line(lines.text(), wanted)) return -2;
      any = true;
      out.write(piece);
    }
    if (lines.failed()) return errno != 0 ? errno : EIO;
    // The lines already there keep their bytes; only the new one is added.
    if (any && !lines.ended()) out.write(lines.line_end());
    out.write(wanted);
    out.write(lines.line_end());
    return 0;
  });
  if (rc == -2) errno = EEXIST;
  return rc;
}

int32_t delete_line(const char *path, const char *format, va_list args) {
  std::string wanted;
  if (!usable_path(path, kMaxRewrittenPath) || !format_line(wanted, format, args)) return -1;
  int rc = zudiri::profile::rewrite_stream(path, false, [&](std::FILE *in, RewriteOutput &out) {
    Lines lines(in);
    std::string_view piece;
    bool deleted = false, dropping = false;
    while (lines.next(piece)) {
      if (!lines.starts_line() && dropping) continue;
      dropping = false;
      if (!deleted && lines.starts_line() && equals_line(lines.text(), wanted)) {
        deleted = dropping = true;
        continue;
      }
      out.write(piece);
    }
    if (lines.failed()) return errno != 0 ? errno : EIO;
    return deleted ? 0 : -2;  // nothing to delete: the file stays as it is
  });
  if (rc == -2) errno = ENOENT;
  // No file (or no directory): "not found", not a failure.
  if (rc == -1 && errno == ENOENT) return -2;
  return rc;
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
    read_value(fileName, section, key, [&](std::string_view value) {
      std::memcpy(buffer, value.data(), value.size());  // at most 254 characters
      buffer[value.size()] = '\0';
    });
  });
  return buffer;
}

int32_t zoGetProfileLong(const char *fileName, const char *section, const char *key,
                         int32_t defaultValue) {
  return zudiri::guarded(defaultValue, [&] {
    if (!usable_path(fileName, kMaxPath) || section == nullptr || key == nullptr)
      return defaultValue;
    int32_t result = defaultValue;
    read_value(fileName, section, key, [&](std::string_view value) { result = to_long(value); });
    return result;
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
