// Whole-file replacement on Windows: the work file is written beside the
// target, flushed with FlushFileBuffers and moved over it with MoveFileExA
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). The directory that
// holds the target stays open without delete sharing, so it cannot be
// renamed away between the steps.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sys/sys.h"
#include "sys/win32/attributes.h"
#include "sys/win32/calls.h"
#include "sys/win32/internal.h"
#include "sys/win32/safe_path.h"

namespace zudiri::sys {

struct ReplaceTarget {
  HANDLE directory = INVALID_HANDLE_VALUE;
  std::string folder;       // the holder's path with its separator, or empty
  std::string long_folder;  // the same in the "\\?\" form, for long names
  std::string name;
  bool exists = false;
  BY_HANDLE_FILE_INFORMATION status{};
  intptr_t lock = -1;  // the rewrite lock, while held

  // A work file's name makes the path longer than the target's: beyond
  // MAX_PATH it is reached by the form without that limit.
  std::string path(const char *entry) const {
    std::string short_form = folder + entry;
    if (short_form.size() < MAX_PATH || long_folder.empty()) return short_form;
    return long_folder + entry;
  }

  ~ReplaceTarget() {
    unlock_rewrite(lock);
    if (directory != INVALID_HANDLE_VALUE) ::CloseHandle(directory);
  }
};

namespace {

// Closes a handle on every way out.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
};

// How long a replacement waits for the old file's readers to close it.
constexpr int kBusyMs = 1000;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Splits `path` into its folder and last component and opens the folder.
int open_holder(const std::string &path, ReplaceTarget *target) {
  size_t cut = path.find_last_of("\\/:");
  target->folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  target->name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (target->name.empty() || target->name == "." || target->name == "..") return fail_with(EISDIR);
  std::string dir = target->folder;
  if (dir.empty()) {
    dir = ".";
  } else if (dir.back() == ':') {
    dir += '.';  // the drive's current folder
  } else if (dir.size() > 1 && is_separator(dir.back()) && dir[dir.size() - 2] != ':' &&
             !is_separator(dir[dir.size() - 2])) {
    dir.pop_back();
  }
  HANDLE h = ::CreateFileA(dir.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_last();
  target->directory = h;
  std::vector<char> full(32768);
  DWORD n = ::GetFullPathNameA(dir.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n > 0 && n < full.size()) {
    std::string absolute(full.data(), n);
    if (absolute.rfind("\\\\?\\", 0) == 0)
      target->long_folder = absolute;
    else if (absolute.rfind("\\\\", 0) == 0)
      target->long_folder = "\\\\?\\UNC\\" + absolute.substr(2);
    else
      target->long_folder = "\\\\?\\" + absolute;
    if (!is_separator(target->long_folder.back())) target->long_folder += '\\';
  }
  return 0;
}

// The kind check of a replacement: a directory is EISDIR; a device, a pipe
// or a console is EINVAL and never touched.
int kind_error(HANDLE h, const BY_HANDLE_FILE_INFORMATION &info) {
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail_with(EISDIR);
  if (::GetFileType(h) != FILE_TYPE_DISK) return fail_with(EINVAL);
  return 0;
}

int find_target(const char *path, ReplaceTarget *target) {
  Handle file(::CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return fail_win32(error);
    // A name that exists but leads nowhere is a dangling link.
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
      return fail_with((attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ENOENT : EAGAIN);
    if (int rc = open_holder(path, target)) return rc;
    target->exists = false;
    return 0;
  }
  if (!::GetFileInformationByHandle(file.h, &target->status)) return fail_last();
  if (int rc = kind_error(file.h, target->status)) return rc;
  std::string resolved = path;
  DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Replaced where the link leads, so the link stays a link.
    char buffer[MAX_PATH + 8];
    DWORD n = ::GetFinalPathNameByHandleA(file.h, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    if (n == 0) return fail_last();
    if (n >= sizeof buffer) return fail_with(ENAMETOOLONG);
    resolved.assign(buffer, n);
  }
  if (int rc = open_holder(resolved, target)) return rc;
  // The name must still lead to the file that was opened.
  Handle again(::CreateFileA(target->path(target->name.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                             kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (again.h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(again.h, &info) ||
      info.dwVolumeSerialNumber != target->status.dwVolumeSerialNumber ||
      info.nFileIndexHigh != target->status.nFileIndexHigh ||
      info.nFileIndexLow != target->status.nFileIndexLow)
    return fail_with(EAGAIN);
  target->exists = true;
  return 0;
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// What the name leads to now, the name itself where it is a link: ENOENT
// when nothing.
int identity_of(const std::string &path, BY_HANDLE_FILE_INFORMATION *info) {
  Handle h(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (h.h == INVALID_HANDLE_VALUE) return fail_last();
  if (!::GetFileInformationByHandle(h.h, info)) return fail_last();
  // A link put in the file's place since it was looked up.
  if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return fail_with(EAGAIN);
  return 0;
}

}  // namespace

int open_replace_target(const char *path, ReplaceTarget **target) noexcept {
  *target = nullptr;
  try {
    // A file renamed or created while it is looked up is looked up again.
    for (int attempt = 0;; ++attempt) {
      auto found = std::make_unique<ReplaceTarget>();
      int rc = find_target(path, found.get());
      if (rc == 0) {
        *target = found.release();
        return 0;
      }
      if (rc != EAGAIN || attempt == 2) return fail_with(rc);
    }
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

void close_replace_target(ReplaceTarget *target) noexcept {
  int saved = errno;
  delete target;
  errno = saved;
}

bool replace_target_exists(const ReplaceTarget *target) noexcept { return target->exists; }

const char *replace_target_name(const ReplaceTarget *target) noexcept {
  return target->name.c_str();
}

int create_work_file(ReplaceTarget *target, const char *name, std::FILE **stream) noexcept {
  *stream = nullptr;
  std::string path;
  try {
    path = target->path(name);
  } catch (...) {
    return fail_with(ENOMEM);
  }
  // Delete sharing lets the finished file be moved while this still holds it.
  HANDLE h = INVALID_HANDLE_VALUE;
  try {
    h = create_file(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, kShareAll,
                    CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE)
      h = create_file(path, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW);
  } catch (...) {
    return fail_with(ENOMEM);
  }
  if (h == INVALID_HANDLE_VALUE) return fail_last();
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    int e = fail();
    ::CloseHandle(h);
    delete_file(path);
    return fail_with(e);
  }
  std::FILE *f = ::_fdopen(fd, "w+b");
  if (f == nullptr) {
    int e = fail();
    ::_close(fd);
    delete_file(path);
    return fail_with(e);
  }
  *stream = f;
  return 0;
}

int remove_work_file(ReplaceTarget *target, const char *name) noexcept {
  try {
    return delete_file(target->path(name)) ? 0 : fail_last();
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

int prepare_work_file(ReplaceTarget *target, std::FILE *stream, unsigned) noexcept {
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  if (h == INVALID_HANDLE_VALUE) return fail_with(EBADF);
  // A new file keeps what its folder gives it; an old one's rights carry over.
  if (target->exists) {
    try {
      carry_security(target->path(target->name.c_str()), h);
    } catch (...) {
      return fail_with(ENOMEM);
    }
  }
  if (std::fflush(stream) != 0) return fail();
  return calls.FlushFileBuffers(h) ? 0 : fail_last();
}

int commit_work_file(ReplaceTarget *target, const char *name, bool no_replace) noexcept {
  try {
    std::string from = target->path(name);
    std::string to = target->path(target->name.c_str());
    // The name must still lead to the file the new text was made from.
    BY_HANDLE_FILE_INFORMATION now;
    int rc = identity_of(to, &now);
    if (rc == 0 && !target->exists) return fail_with(EEXIST);
    if (rc == 0 && !same_identity(now, target->status)) return fail_with(EAGAIN);
    if (rc != 0 && rc != ENOENT) return fail_with(rc);
    if (rc == ENOENT && target->exists) return fail_with(EAGAIN);
    if (!target->exists) no_replace = true;
    DWORD flags = MOVEFILE_WRITE_THROUGH | (no_replace ? 0 : MOVEFILE_REPLACE_EXISTING);
    // The system will not move a file over one that is open, as a reader's
    // may be for a moment: that is busy, and tried again for a while.
    for (int pause = 1, waited = 0;; waited += pause, pause = pause < 50 ? pause * 2 : 50) {
      if (move_file(from, to, flags)) return 0;
      DWORD error = ::GetLastError();
      if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || waited >= kBusyMs)
        return fail_win32(error);
      sleep_ms(pause);
    }
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

unsigned default_file_mode() noexcept { return 0666u; }

int move_within_file_system(const char *from, const char *to) noexcept {
  Handle source(::CreateFileA(from, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (source.h == INVALID_HANDLE_VALUE) return fail_last();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(source.h, &info)) return fail_last();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      ::GetFileType(source.h) != FILE_TYPE_DISK)
    return fail_with(EXDEV);
  ReplaceTarget *target = nullptr;
  if (int rc = open_replace_target(to, &target)) return rc;
  std::unique_ptr<ReplaceTarget> owner(target);
  BY_HANDLE_FILE_INFORMATION holder;
  if (!::GetFileInformationByHandle(target->directory, &holder)) return fail_last();
  if (holder.dwVolumeSerialNumber != info.dwVolumeSerialNumber) return fail_with(EXDEV);
  // A move between two links of one file only drops the source's name.
  if (target->exists && target->status.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
      target->status.nFileIndexHigh == info.nFileIndexHigh &&
      target->status.nFileIndexLow == info.nFileIndexLow)
    return calls.DeleteFileA(from) ? 0 : fail_last();
  try {
    std::string path = target->path(target->name.c_str());
    return calls.MoveFileExA(from, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : fail_last();
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

}  // namespace zudiri::sys

namespace zudiri::sys {

int own_files_named(ReplaceTarget *target, bool (*wanted)(std::string_view name),
                    std::vector<std::string> *names) noexcept {
  try {
    names->clear();
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(target->path("*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;  // nothing to tidy
    do {
      std::string name = found.cFileName;
      // Plain files only: never a folder or a link (reparse point).
      if (!wanted(name) ||
          (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        continue;
      HANDLE file = ::CreateFileA(target->path(name.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      BY_HANDLE_FILE_INFORMATION status;
      bool single = ::GetFileInformationByHandle(file, &status) && status.nNumberOfLinks == 1;
      ::CloseHandle(file);
      // Whose file it is the folder's access list decides: removal is
      // refused where this user may not delete it.
      if (single) names->push_back(std::move(name));
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  } catch (...) {
    return fail_with(ENOMEM);
  }
  return 0;
}

// Windows has no lock file beside the target: writers serialise on the
// target itself, opened for writing, which those who may only read it
// cannot do. A missing target is created without replacing anything, so
// of two writers making it at once one fails (EEXIST) and tries again.
int lock_replace_target(ReplaceTarget *target, int timeout_ms) noexcept {
  try {
    std::string path = target->path(target->name.c_str());
    bool created = false;
    intptr_t handle = -1;
    int rc = lock_for_rewrite(path.c_str(), false, timeout_ms, &handle, &created);
    if (rc == ENOENT) {
      target->exists = false;
      return 0;
    }
    if (rc != 0) return fail_with(rc);
    target->lock = handle;
    BY_HANDLE_FILE_INFORMATION info;
    if (int error = identity_of(path, &info)) return fail_with(error);
    target->status = info;
    target->exists = true;
    return 0;
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

int read_replace_target(ReplaceTarget *target, std::FILE **stream) noexcept {
  *stream = nullptr;
  if (!target->exists) return fail_with(ENOENT);
  try {
    std::FILE *f = nullptr;
    if (int rc = open_regular_for_reading(target->path(target->name.c_str()).c_str(), &f))
      return rc;
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(f)));
    if (!::GetFileInformationByHandle(h, &info) || !same_identity(info, target->status)) {
      std::fclose(f);
      return fail_with(EAGAIN);
    }
    *stream = f;
    return 0;
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

// A live writer holds its work file open from the moment it makes it, so
// an open that shares nothing fails while it lives; it closes it only just
// before moving it into place, so a file written to lately is left alone.
int remove_abandoned_work_file(ReplaceTarget *target, const char *name) noexcept {
  try {
    std::string path = target->path(name);
    {
      Handle h(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (h.h == INVALID_HANDLE_VALUE) {
        return fail_last();  // a writer holding it open: EBUSY
      }
      BY_HANDLE_FILE_INFORMATION info;
      if (!::GetFileInformationByHandle(h.h, &info)) return fail_last();
      FILETIME now_time;
      ::GetSystemTimeAsFileTime(&now_time);
      auto ticks = [](const FILETIME &t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
      };
      constexpr uint64_t kAbandonedAfter = 10ull * 10000000ull;  // 10 s in 100 ns ticks
      if (ticks(now_time) < ticks(info.ftLastWriteTime) + kAbandonedAfter) return fail_with(EBUSY);
    }
    return delete_file(path) ? 0 : fail_last();
  } catch (...) {
    return fail_with(ENOMEM);
  }
}

}  // namespace zudiri::sys
