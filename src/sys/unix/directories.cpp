// Directory streams: the entries of one directory, read and removed by
// name from the open directory, never by a path built anew.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "sys/failure.h"
#include "sys/sys.h"
#include "sys/unix/calls.h"

namespace zudiri::sys {

struct DirectoryStream {
  DIR *dir;
};

int open_directory(const char *path, bool follow_link, DirectoryStream **stream) noexcept {
  *stream = nullptr;
  // Without follow_link, O_NOFOLLOW fails the open when the last path component is a symbolic
  // link.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  int fd = ::open(path, flags);
  if (fd < 0) return fail();
  DIR *dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // close can overwrite errno, so the fdopendir cause is kept and put back.
    int e = fail();
    ::close(fd);
    errno = e;
    return e;
  }
  // On allocation failure, closedir also closes fd, which fdopendir now owns.
  auto *s = new (std::nothrow) DirectoryStream{dir};
  if (s == nullptr) {
    ::closedir(dir);
    errno = ENOMEM;
    return ENOMEM;
  }
  *stream = s;
  return 0;
}

int remove_file_at(DirectoryStream *parent, const char *name) noexcept {
  return calls.unlinkat(::dirfd(parent->dir), name, 0) == 0 ? 0 : fail();
}

const char *read_directory(DirectoryStream *stream, EntryKind *kind) noexcept {
  int saved = errno;
  // Clearing errno is the only way to tell a null at the end of the stream from a read error,
  // which leaves errno set.
  errno = 0;
  struct dirent *entry = calls.readdir(stream->dir);
  if (entry == nullptr) {
    if (errno == 0) errno = saved;  // the end, not a failure
    return nullptr;
  }
  errno = saved;
  // DT_UNKNOWN means the file system did not fill d_type; any other type, a regular file included,
  // counts as other.
  switch (entry->d_type) {
    case DT_DIR: *kind = EntryKind::directory; break;
    case DT_LNK: *kind = EntryKind::link; break;
    case DT_UNKNOWN: *kind = EntryKind::unknown; break;
    default: *kind = EntryKind::other; break;
  }
  return entry->d_name;
}

void close_directory(DirectoryStream *stream) noexcept {
  if (stream == nullptr) return;
  int saved = errno;
  ::closedir(stream->dir);
  delete stream;
  errno = saved;
}
}  // namespace zudiri::sys
