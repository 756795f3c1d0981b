#include "file/replacement.h"

#include <atomic>
#include <cerrno>
#include <string>

#include "sys/sys.h"

namespace zudiri {

namespace {

std::atomic<unsigned> work_counter{0};
// The longest name of one path component that file systems take.
constexpr size_t kMaxName = 255;

// A fresh work file name for the file `name`: the name with a suffix, or
// the suffix alone where that would make the name too long.
std::string work_name(const std::string &name) {
  std::string suffix = ".zo" + std::to_string(sys::process_id()) + "-" +
                       std::to_string(work_counter.fetch_add(1)) + ".tmp";
  if (name.size() + suffix.size() <= kMaxName) return name + suffix;
  return suffix;
}

}  // namespace

int FileReplacement::begin(const char *target, const char *work_suffix) noexcept {
  abandon();
  sys::close_replace_target(target_);
  target_ = nullptr;
  try {
    if (sys::open_replace_target(target, &target_) != 0) return -1;
    std::string name = sys::replace_target_name(target_);
    if (work_suffix != nullptr) {
      work_ = name + work_suffix;
      sys::remove_work_file(target_, work_.c_str());  // a leftover from an interrupted run
      if (sys::create_work_file(target_, work_.c_str(), &stream_) != 0) {
        work_.clear();
        return -1;
      }
      return 0;
    }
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
