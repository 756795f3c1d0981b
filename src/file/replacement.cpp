#include "file/replacement.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "sys/sys.h"

namespace zudiri {

namespace {

std::atomic<unsigned> work_counter{0};
// The longest name of one path component that file systems take.
constexpr size_t kMaxName = 255;

// A fresh work file name beside `target`: the target's name with a suffix,
// or the suffix alone where that would make the name too long.
std::string work_name(const std::string &target) {
  std::string suffix = ".zo" + std::to_string(sys::process_id()) + "-" +
                       std::to_string(work_counter.fetch_add(1)) + ".tmp";
  size_t slash = target.find_last_of('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  if (target.size() - name_start + suffix.size() <= kMaxName) return target + suffix;
  return target.substr(0, name_start) + suffix;
}

constexpr int kMaxLinks = 40;  // the depth at which the system gives ELOOP

}  // namespace

bool resolve_links(const char *path, std::string *resolved) noexcept {
  namespace fs = std::filesystem;
  try {
    fs::path current(path);
    std::error_code error;
    for (int depth = 0; depth < kMaxLinks; ++depth) {
      if (!fs::is_symlink(fs::symlink_status(current, error))) {
        *resolved = current.string();
        return true;
      }
      fs::path next = fs::read_symlink(current, error);
      if (error) {
        errno = error.value();
        return false;
      }
      current = next.is_absolute() ? next : current.parent_path() / next;
    }
    errno = ELOOP;
  } catch (...) {
    errno = ENOMEM;
  }
  return false;
}

int FileReplacement::begin(const char *target, const char *work_suffix) noexcept {
  abandon();
  try {
    if (!resolve_links(target, &target_)) return -1;
    if (work_suffix != nullptr) {
      work_ = target_ + work_suffix;
      sys::remove_file(work_.c_str());  // a leftover from an interrupted run
      if (sys::create_exclusive(work_.c_str(), &stream_) != 0) return -1;
      return 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      work_ = work_name(target_);
      int rc = sys::create_exclusive(work_.c_str(), &stream_);
      if (rc == 0) return 0;
      if (rc != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

int FileReplacement::commit() noexcept {
  if (stream_ == nullptr) {
    errno = EBADF;
    return -1;
  }
  unsigned mode = 0;
  if (sys::file_mode(target_.c_str(), &mode) != 0)
    mode = has_new_target_mode_ ? new_target_mode_ : sys::default_file_mode();
  int rc = sys::set_stream_mode(stream_, mode);
  if (rc == 0) rc = sys::sync_stream(stream_);
  int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (rc == 0 && closed != 0) rc = errno != 0 ? errno : EIO;
  if (rc == 0) rc = sys::replace_file(work_.c_str(), target_.c_str());
  if (rc != 0) {
    sys::remove_file(work_.c_str());
    work_.clear();
    errno = rc;
    return -1;
  }
  work_.clear();
  sys::sync_parent_directory(target_.c_str());
  return 0;
}

void FileReplacement::abandon() noexcept {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!work_.empty()) {
    int saved = errno;
    sys::remove_file(work_.c_str());
    errno = saved;
    work_.clear();
  }
}

}  // namespace zudiri
