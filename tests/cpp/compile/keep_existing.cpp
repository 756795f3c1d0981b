// The name copy_options::skip_existing had before it took the standard's
// behaviour: it compiles, and warns that it is deprecated.
#include "zudiri.hpp"

bool copy_keeping(const char *from, const char *to) {
  std::error_code ec;
  return zudiri::copy_file(from, to, zudiri::copy_options::keep_existing, ec);
}
