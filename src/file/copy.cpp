// Copying and moving single files. The copy goes to a work file beside the
// target and is renamed over it only once every byte is written and on the
// disk, so a failed copy (a full disk, a read error) leaves the old target
// as it was.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/paths.h"
#include "common/stream.h"
#include "file/replacement.h"
#include "frame/shared.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kBlock = 4096;

// Both names lead, through any links, to the same directory entry.
bool same_entry(const char *source, const char *target) {
  std::error_code error;
  fs::path a = fs::canonical(source, error);
  if (error) return false;
  fs::path b = fs::canonical(target, error);
  if (error) return false;
  return a == b;
}

// The source, open for reading: through the file object, which waits while
// the file is busy, where the name fits the object's 260-byte field; a
// longer name (Linux takes up to PATH_MAX) is opened as a plain stream.
class Source {
 public:
  explicit Source(const char *path) {
    if (std::strlen(path) < ZO_MAX_PATH) {
      file_ = zoNewFile(path, "rb");
      if (file_ != nullptr) stream_ = file_->stream;
    } else if (std::FILE *plain = nullptr; zudiri::sys::open_stream(path, "rb", &plain) == 0) {
      plain_.reset(plain);
      stream_ = plain;
    }
  }
  ~Source() { close(); }
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  std::FILE *stream() const { return stream_; }
  // Closes it, keeping errno.
  void close() {
    int saved = errno;
    if (file_ != nullptr) zoFreeFile(&file_);
    plain_.reset();
    file_ = nullptr;
    stream_ = nullptr;
    errno = saved;
  }

 private:
  ZoFile *file_ = nullptr;
  zudiri::UniqueFile plain_;
  std::FILE *stream_ = nullptr;
};

// Moves the source's bytes into the work stream: inside the kernel where
// both are regular files, else through a 4096-byte block.
int32_t copy_bytes(std::FILE *in, std::FILE *out) {
  int from = zudiri::sys::stream_descriptor(in);
  int to = zudiri::sys::stream_descriptor(out);
  if (from >= 0 && to >= 0) {
    int64_t moved = 0;
    int rc = zudiri::sys::move_file_data(from, to, &moved);
    if (rc == 0) return 0;
    if (rc != ENOTSUP) return -1;
  }
  char block[kBlock];
  for (size_t n = std::fread(block, 1, kBlock, in); n > 0; n = std::fread(block, 1, kBlock, in)) {
    if (std::fwrite(block, 1, n, out) != n) {
      if (errno == 0) errno = EIO;
      return -1;
    }
  }
  // A read that fails looks like the end of the file; only the stream's
  // error indicator tells them apart.
  if (std::ferror(in) != 0) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

int32_t copy_file(const char *source, const char *target, int32_t keepExisting) {
  // A long source is the system's to judge: it is read as a plain stream.
  if (!zudiri::usable_path(source, SIZE_MAX) || !zudiri::usable_path(target)) return -1;
  if (keepExisting != 0 && zoIsFileExist(target) == 0) {
    errno = EEXIST;
    return -1;
  }
  // The target is found (and a special file or a dangling link refused)
  // before the source is opened, so a refused copy reads nothing.
  zudiri::FileReplacement work;
  if (work.begin(target) != 0) return -1;
  Source in(source);
  if (in.stream() == nullptr) return -1;
  int32_t result = -1;
  // A new target keeps the source's permission bits less the creation
  // mask, as cp does: a private file does not become readable by all.
  unsigned mode = 0;
  if (zudiri::sys::copy_mode(in.stream(), &mode) == 0) work.set_new_target_mode(mode);
  int copied = copy_bytes(in.stream(), work.stream());
  // The source is closed before the commit: where the system keeps an open
  // file from being replaced (Windows), a copy onto itself could not commit.
  in.close();
  // Only one of several copies racing onto a new target may succeed.
  if (copied == 0 && work.commit(keepExisting != 0) == 0) result = 0;
  int saved = errno;
  work.abandon();
  // Copies from a pipe or a device can be killed mid-way; the next copy
  // into the directory clears what they left.
  work.remove_stale_work_files(true);
  errno = saved;
  return result;
}

}  // namespace

extern "C" {

int32_t zoCopyFile(const char *source, const char *target, int32_t keepExisting) {
  return zudiri::guarded<int32_t>(-1, [&] { return copy_file(source, target, keepExisting); });
}

int32_t zoMoveFile(const char *source, const char *target) {
  return zudiri::guarded<int32_t>(-1, [&] {
    // NULL names nothing, as "" does: never handed on to the system.
    if (zoIsEmptyString(source) == 0 || zoIsEmptyString(target) == 0) {
      errno = ENOENT;
      return -1;
    }
    // Copying a file onto itself and then removing the source would lose it.
    if (same_entry(source, target)) {
      errno = EINVAL;
      return -1;
    }
    // On one file system a rename moves the file in one step: there are
    // never two copies or none.
    int rc = zudiri::sys::move_within_file_system(source, target);
    if (rc == 0) return 0;
    if (rc != EXDEV) return -1;
    if (zoCopyFile(source, target, 0) != 0) return -1;
    return zoRemoveFile(source, 10);
  });
}

}  // extern "C"
