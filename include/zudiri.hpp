// zudiri.hpp - a small header-only C++ layer over the ZuDiri C interface.
//
// Owners release what the library hands out (strings, objects, locks,
// directory streams) when they go out of scope; text goes in as
// std::string_view and comes out as std::string. Nothing here throws
// except std::string's own allocation failures.
#ifndef ZUDIRI_HPP
#define ZUDIRI_HPP

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zudiri.h"

namespace zudiri {

// ---- ownership ---------------------------------------------------------

struct StringDeleter {
  void operator()(char *s) const noexcept { zoFreeString(&s); }
};
// Owns a zoString.
using String = std::unique_ptr<char, StringDeleter>;

template <typename T, void(ZO_CALL *Free)(T **)>
struct ObjectDeleter {
  void operator()(T *object) const noexcept { Free(&object); }
};
using ObArray = std::unique_ptr<ZoObArray, ObjectDeleter<ZoObArray, zoFreeObArray>>;
using ObList = std::unique_ptr<ZoObList, ObjectDeleter<ZoObList, zoFreeObList>>;
// Releasing a changed profile writes it back to its file.
using Profile = std::unique_ptr<ZoProfile, ObjectDeleter<ZoProfile, zoFreeProfile>>;
using File = std::unique_ptr<ZoFile, ObjectDeleter<ZoFile, zoFreeFile>>;

inline ObArray make_array(int32_t initial_size = 0) { return ObArray(zoNewObArray(initial_size)); }
inline ObList make_list() { return ObList(zoNewObList()); }
inline Profile open_profile(std::string_view path) {
  return Profile(zoNewProfile(std::string(path).c_str()));
}
inline File open_file(std::string_view path, const char *mode) {
  return File(zoNewFile(std::string(path).c_str(), mode));
}

// Takes ownership of a zoString and returns its text ("" for NULL).
inline std::string take(zoString s) {
  String owner(s);
  return s != nullptr ? std::string(s) : std::string();
}

// A named lock held from construction until destruction (or release()).
class NamedLock {
 public:
  NamedLock() = default;
  explicit NamedLock(std::string_view path, int32_t attempts = 1)
      : fd_(zoLockFile(std::string(path).c_str(), attempts)) {}
  NamedLock(NamedLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  NamedLock &operator=(NamedLock &&other) noexcept {
    if (this != &other) {
      release();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  NamedLock(const NamedLock &) = delete;
  NamedLock &operator=(const NamedLock &) = delete;
  ~NamedLock() { release(); }

  bool held() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return held(); }
  void release() noexcept {
    if (fd_ >= 0) zoUnLockFile(fd_);
    fd_ = -1;
  }

 private:
  int32_t fd_ = -1;
};

// A directory stream: `for (DirStream d(path); auto *e = d.next();) ...`.
// A directory that does not exist reads as empty.
class DirStream {
 public:
  explicit DirStream(std::string_view path) : dir_(zoOpenDir(std::string(path).c_str())) {}
  DirStream(const DirStream &) = delete;
  DirStream &operator=(const DirStream &) = delete;
  ~DirStream() { zoCloseDir(dir_); }

  bool is_open() const noexcept { return dir_ != nullptr; }
  const ZoDirent *next() noexcept { return dir_ != nullptr ? zoReadDir(dir_) : nullptr; }

 private:
  ZoDir *dir_;
};

// ---- text --------------------------------------------------------------

inline std::string vformat(const char *format, va_list args) {
  zoString s = nullptr;
  zoFormatStringEx(&s, format, args);
  return take(s);
}

ZO_PRINTF(1, 2) inline std::string format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

inline std::string trim(std::string_view text) {
  std::string copy(text);
  zoTrimString(copy.data());
  return std::string(copy.c_str());
}

inline std::string encode_url(std::string_view text) {
  std::string source(text);
  std::string out(source.size() * 3 + 1, '\0');
  return std::string(zoEncodeUrl(source.c_str(), out.data()));
}

inline std::string decode_url(std::string_view text) {
  std::string copy(text);
  return std::string(zoDecodeUrl(copy.data()));
}

// The hex key text of `text`, or nothing when the library refuses it.
inline std::optional<std::string> encode_key(std::string_view text) {
  std::string out(4096, '\0');
  if (zoEncKey(std::string(text).c_str(), out.data(), 4095) != 0) return std::nullopt;
  return std::string(out.c_str());
}

inline std::optional<std::string> decode_key(std::string_view hex) {
  std::string out(4096, '\0');
  if (zoDecKey(std::string(hex).c_str(), out.data(), 4095) != 0) return std::nullopt;
  return std::string(out.c_str());
}

// ---- profiles ------------------------------------------------------------

inline std::string get_profile(std::string_view file, std::string_view section,
                               std::string_view key, std::string_view fallback = {}) {
  std::string value(fallback);
  std::string buffer(std::max<size_t>(256, value.size() + 1), '\0');
  zoGetProfileStr(std::string(file).c_str(), std::string(section).c_str(), std::string(key).c_str(),
                  buffer.data(), value.c_str());
  return std::string(buffer.c_str());
}

inline bool set_profile(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value) {
  return zoSetProfileStr(std::string(file).c_str(), std::string(section).c_str(),
                         std::string(key).c_str(), std::string(value).c_str()) == 0;
}

// ---- system ------------------------------------------------------------

inline std::string make_uuid(int32_t length = 24) {
  std::string out(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) zoMakeUuid(out.data(), length);
  return std::string(out.c_str());
}

inline std::string current_time(const char *format = "%Y/%m/%d %H:%M:%S") {
  char buffer[28] = {};
  return std::string(zoGetCurrentTime(buffer, format));
}

inline std::string temp_name(const char *directory = nullptr, const char *extension = nullptr) {
  size_t room = ZO_MAX_PATH + 32 + (directory != nullptr ? std::strlen(directory) : 0) +
                (extension != nullptr ? std::strlen(extension) : 0);
  std::string out(room, '\0');
  return std::string(zoGetTempName(directory, extension, out.data()));
}

}  // namespace zudiri

#endif  // ZUDIRI_HPP
