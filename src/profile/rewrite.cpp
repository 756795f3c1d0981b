#include "profile/rewrite.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "file/replacement.h"
#include "sys/sys.h"

namespace zudiri::profile {

std::string_view platform_line_end() noexcept {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

std::string_view line_end_of(std::string_view text) noexcept {
  auto lf = text.find('\n');
  if (lf == std::string_view::npos) return platform_line_end();
  return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// Provisional: replaced by the locked, resolve-once rewrite.
int rewrite_whole(const char *path, bool create, const WholeEdit &edit) noexcept try {
  std::string current;
  bool exists = false;
  std::FILE *stream = nullptr;
  if (int rc = sys::open_regular_for_reading(path, &stream); rc == 0) {
    exists = true;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
      current.append(buffer, got);
    std::fclose(stream);
  } else if (rc != ENOENT || !create) {
    return -1;
  }
  std::string out;
  int rc = edit(current, exists, out);
  if (rc == -2) return -2;
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  FileReplacement replacement;
  if (replacement.begin(path) != 0) return -1;
  if (std::fwrite(out.data(), 1, out.size(), replacement.stream()) != out.size()) return -1;
  return replacement.commit() == 0 ? 0 : -1;
} catch (...) {
  errno = ENOMEM;
  return -1;
}

}  // namespace zudiri::profile
