#include "file/replacement.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys.h"

namespace zudiri {

namespace {

std::atomic<unsigned> work_counter{0};
// The longest name of one path component that file systems take.
constexpr size_t kMaxName = 255;

constexpr std::string_view kWorkMark = ".zo";
constexpr std::string_view kWorkEnd = ".tmp";

// A fresh work file name for the file `name`: the name with a suffix, or
// the suffix alone where that would make the name too long.
std::string work_name(const std::string &name) {
  std::string suffix = std::string(kWorkMark) + std::to_string(sys::process_id()) + "-" +
                       std::to_string(work_counter.fetch_add(1)) + std::string(kWorkEnd);
  if (name.size() + suffix.size() <= kMaxName) return name + suffix;
  return suffix;
}

// The positive decimal number a text is, whole.
bool whole_number(std::string_view text, int32_t &n) {
  if (text.empty() || text.front() == '0') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return error == std::errc() && end == text.data() + text.size() && n > 0;
}

// The process that made a work file, from what follows the target's name:
// "<pid>-<n>.tmp".
bool work_file_process(std::string_view rest, int32_t &pid) {
  if (!rest.ends_with(kWorkEnd)) return false;
  rest.remove_suffix(kWorkEnd.size());
  auto dash = rest.find('-');
  int32_t counter = 0;
  if (dash == std::string_view::npos) return false;
  std::string_view count = rest.substr(dash + 1);
  if (!(count == "0" || whole_number(count, counter))) return false;
  return whole_number(rest.substr(0, dash), pid);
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

void FileReplacement::remove_stale_work_files() noexcept {
  if (target_ == nullptr) return;
  int saved = errno;
  try {
    std::string prefix = std::string(sys::replace_target_name(target_)) + std::string(kWorkMark);
    std::vector<std::string> names;
    if (sys::own_files_named(target_, prefix, &names) == 0) {
      for (const std::string &name : names) {
        int32_t pid = 0;
        // Only a process that is gone for certain: one that runs, whoever
        // owns it, may still be writing.
        if (work_file_process(std::string_view(name).substr(prefix.size()), pid) &&
            pid != sys::process_id() && sys::send_signal(pid, 0) == ESRCH)
          sys::remove_work_file(target_, name.c_str());
      }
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
