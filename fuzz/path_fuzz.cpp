// File URL conversions stay inside their buffers for any text, and an
// absolute path without drive marks or backslashes comes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zudiri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  std::vector<char> input(text.begin(), text.end());
  input.push_back('\0');

  // The documented room: the input's length plus 18 bytes, exactly.
  std::vector<char> url(text.size() + 18);
  if (zoDosPathToURL(input.data(), url.data()) != url.data()) std::abort();
  if (std::strncmp(url.data(), "file://localhost/", 17) != 0) std::abort();
  std::vector<char> path(text.size() + 18);
  if (zoURLToDosPath(input.data(), path.data()) != path.data()) std::abort();
  if (std::strlen(path.data()) > text.size() + 1) std::abort();

  std::vector<char> back(std::strlen(url.data()) + 18);
  zoURLToDosPath(url.data(), back.data());
  if (!text.empty() && text.front() == '/' && text.find_first_of(":|\\") == std::string::npos &&
      text != back.data())
    std::abort();
  return 0;
}
