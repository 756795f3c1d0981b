// Path rules: the temporary folder, the separator, where a root ends.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sys/failure.h"
#include "sys/sys.h"

namespace zudiri::sys {

int temp_directory(char *buffer, size_t size) noexcept {
  const char *tmp = std::getenv("TMPDIR");
  const char *dir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  size_t n = std::strlen(dir);
  if (n >= size) return fail_with(ENAMETOOLONG);
  std::memcpy(buffer, dir, n + 1);
  return 0;
}

char path_separator() noexcept { return '/'; }

// "/" is the only root, and callers never strip it to nothing.
bool separator_ends_root(std::string_view) noexcept { return false; }

}  // namespace zudiri::sys
