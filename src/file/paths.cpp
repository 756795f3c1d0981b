// File URLs, numbered free names and named advisory locks.
#include "common/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/retry.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

namespace sys = zudiri::sys;

constexpr std::string_view kUrlPrefix = "file://localhost/";
constexpr int kLockPauseMs = 1000;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C|" or "C:" at the start, followed by a separator or nothing.
bool starts_with_drive(std::string_view text) {
  return text.size() >= 2 && is_letter(text[0]) && (text[1] == '|' || text[1] == ':') &&
         (text.size() == 2 || text[2] == '/' || text[2] == '\\');
}

// A name is taken when anything is there, a dangling link included.
bool name_taken(const char *path) {
  sys::FileStatus status;
  return sys::link_status(path, &status) == 0;
}

// The first free name "base-n.ext" for the taken name `whole`, written into
// `result`; nullptr when there is none within the path limit.
char *numbered_name(std::string_view whole, char *result) {
  // Number by the last "." of the last component only: a dot in a folder's
  // name is no extension.
  size_t component = whole.find_last_of("/\\");
  size_t dot = whole.rfind('.');
  std::string base, extension = "tmp";
  if (dot != std::string_view::npos && (component == std::string_view::npos || dot > component)) {
    base.assign(whole.substr(0, dot));
    extension.assign(whole.substr(dot + 1));
  } else {
    base.assign(whole);
  }
  char candidate[ZO_MAX_PATH];
  for (int32_t n = 1; n < INT32_MAX; ++n) {
    int written = std::snprintf(candidate, sizeof candidate, "%s-%d.%s", base.c_str(),
                                static_cast<int>(n), extension.c_str());
    if (written < 0 || written >= ZO_MAX_PATH) break;  // no free name within the limit
    if (!name_taken(candidate)) {
      std::memcpy(result, candidate, static_cast<size_t>(written) + 1);
      return result;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

char *zoURLToDosPath(const char *url, char *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  std::string_view rest(url == nullptr ? "" : url);
  bool local_host = false;
  size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    std::string_view host = rest.substr(0, slash);
    local_host = scheme != std::string_view::npos &&
                 (host.empty() || zudiri::equal_ignoring_case(host, "localhost"));
    rest.remove_prefix(slash + 1);
  }
  // The path of a URL on this machine is absolute unless it names a drive.
  // Its "/" separators become the system's own.
  const char separator = sys::path_separator();
  char *out = result;
  if (local_host && !starts_with_drive(rest)) *out++ = separator;
  for (char c : rest) *out++ = c == '|' ? ':' : c == '/' ? separator : c;
  *out = '\0';
  return result;
}

char *zoDosPathToURL(const char *path, char *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  std::memcpy(result, kUrlPrefix.data(), kUrlPrefix.size());
  char *out = result + kUrlPrefix.size();
  std::string_view rest(path == nullptr ? "" : path);
  // The prefix already ends in the root's "/".
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  for (char c : rest) *out++ = c == ':' ? '|' : c == '\\' ? '/' : c;
  *out = '\0';
  return result;
}

char *zoAutoFileTag(const char *path, char *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (path == nullptr) path = "";
  size_t length = std::strlen(path);
  if (length >= ZO_MAX_PATH) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (length == 0 || !name_taken(path)) {
    std::memcpy(result, path, length + 1);
    return result;
  }
  try {
    char *numbered = numbered_name(std::string_view(path, length), result);
    if (numbered == nullptr) errno = ENAMETOOLONG;
    return numbered;
  } catch (...) {  // no exception may reach a C caller
    errno = ENOMEM;
    return nullptr;
  }
}

int32_t zoLockFile(const char *path, int32_t attempts) {
  if (!zudiri::usable_path(path)) return -1;
  int descriptor = -1;
  if (sys::open_read_write(path, &descriptor) != 0) return -1;
  // The budget of `attempts` tries, each followed by a pause on failure.
  if (attempts > 0 && zudiri::wait_for_lock(int64_t{attempts} * kLockPauseMs, [&] {
                        return zoFlock(descriptor, ZO_LOCK_EX | ZO_LOCK_NB);
                      }) == 0)
    return descriptor;
  int saved = attempts < 1 ? EINVAL : errno;  // no attempt allowed: the file is only made
  sys::close_descriptor(descriptor);
  errno = saved;
  return -1;
}

int32_t zoUnLockFile(int32_t descriptor) {
  if (descriptor < 0) return 0;
  zoFlock(descriptor, ZO_LOCK_UN);
  sys::close_descriptor(descriptor);
  return 0;
}

}  // extern "C"
