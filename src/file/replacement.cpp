#include "file/replacement.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys.h"

namespace zudiri {

namespace {

// The longest name of one path component that file systems take.
constexpr size_t kMaxName = 255;

constexpr std::string_view kWorkMark = ".zo-";
constexpr std::string_view kWorkEnd = ".tmp";
constexpr size_t kRandomDigits = 16;

// 64 unpredictable bits: a name another user could plant beforehand would
// make the exclusive creation fail.
std::string random_digits() {
  static thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  char text[kRandomDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

// A fresh work file name for the file `name`: the name with a suffix, or
// the suffix alone where that would make the name too long.
std::string work_name(const std::string &name) {
  std::string suffix = std::string(kWorkMark) + random_digits() + std::string(kWorkEnd);
  if (name.size() + suffix.size() <= kMaxName) return name + suffix;
  return suffix;
}

// A work file's name, whatever target it was for: "<name>.zo-<16 hex
// digits>.tmp", the name possibly empty.
bool any_work_file(std::string_view name) {
  constexpr size_t kTail = kWorkMark.size() + kRandomDigits + kWorkEnd.size();
  if (name.size() < kTail) return false;
  std::string_view tail = name.substr(name.size() - kTail);
  if (!tail.starts_with(kWorkMark) || !tail.ends_with(kWorkEnd)) return false;
  for (char c : tail.substr(kWorkMark.size(), kRandomDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

int FileReplacement::begin(const char *target) noexcept {
  abandon();
  sys::close_replace_target(target_);
  target_ = nullptr;
  try {
    if (sys::open_replace_target(target, &target_) != 0) return -1;
    std::string name = sys::replace_target_name(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      work_ = work_name(name);
      int rc = sys::create_work_file(target_, work_.c_str(), &stream_);
      if (rc == 0) return 0;
      work_.clear();
      if (rc != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

int FileReplacement::lock(int timeout_ms) noexcept {
  if (target_ == nullptr) {
    errno = EBADF;
    return -1;
  }
  return sys::lock_replace_target(target_, timeout_ms) == 0 ? 0 : -1;
}

std::FILE *FileReplacement::read_target() noexcept {
  std::FILE *stream = nullptr;
  if (target_ == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  return sys::read_replace_target(target_, &stream) == 0 ? stream : nullptr;
}

int FileReplacement::commit(bool no_replace) noexcept {
  if (stream_ == nullptr) {
    errno = EBADF;
    return -1;
  }
  unsigned mode = has_new_target_mode_ ? new_target_mode_ : sys::default_file_mode();
  int rc = sys::prepare_work_file(target_, stream_, mode);
  int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (rc == 0 && closed != 0) rc = errno != 0 ? errno : EIO;
  if (rc == 0) rc = sys::commit_work_file(target_, work_.c_str(), no_replace);
  if (rc != 0) {
    sys::remove_work_file(target_, work_.c_str());
    work_.clear();
    errno = rc;
    return -1;
  }
  work_.clear();
  return 0;
}

void FileReplacement::remove_stale_work_files(bool any_target) noexcept {
  if (target_ == nullptr) return;
  int saved = errno;
  try {
    // The filter is a plain function: the target's name goes through a
    // thread-local, read only during this call.
    static thread_local std::string own_name;
    own_name = sys::replace_target_name(target_);
    auto this_target = [](std::string_view name) {
      return name.size() > own_name.size() && name.starts_with(own_name) && any_work_file(name) &&
             name.size() == own_name.size() + kWorkMark.size() + kRandomDigits + kWorkEnd.size();
    };
    std::vector<std::string> names;
    if (sys::own_files_named(target_, any_target ? any_work_file : +this_target, &names) == 0) {
      for (const std::string &name : names)
        if (name != work_) sys::remove_abandoned_work_file(target_, name.c_str());
    }
  } catch (...) {
  }
  errno = saved;
}

void FileReplacement::abandon() noexcept {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!work_.empty()) {
    int saved = errno;
    if (target_ != nullptr) sys::remove_work_file(target_, work_.c_str());
    errno = saved;
    work_.clear();
  }
}

}  // namespace zudiri
