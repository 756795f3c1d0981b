// Write-side string operations: joining into a fresh heap string, trimming
// and case changes in place, and two rewriting copies into caller buffers.
#include <cerrno>
#include <cstring>

#include "common/ascii.h"
#include "frame/shared.h"
#include "zudiri.h"

namespace {

// Blanks and control characters of the "C" locale; bytes >= 0x80 are text.
using zudiri::trimmed_byte;

// Joins `first` and `second` into a fresh string that replaces *string.
zoString join(zoString *string, const char *first, const char *second) {
  int32_t first_length = zoStringLen(first);
  int32_t second_length = zoStringLen(second);
  zoString joined =
      zoNewString(static_cast<uint32_t>(first_length) + static_cast<uint32_t>(second_length));
  if (joined == nullptr) return nullptr;
  if (first_length > 0) std::memcpy(joined, first, first_length);
  if (second_length > 0) std::memcpy(joined + first_length, second, second_length);
  // An allocated "" is released too, or it would leak once replaced; the
  // library's constant "" is not the caller's to release.
  if (*string != zudiri::kEmptyString) zoFreeString(string);
  *string = joined;
  return joined;
}

}  // namespace

extern "C" {

zoString zoStringCat(zoString *string, const char *append) {
  if (string == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return join(string, *string, append);
}

zoString zoStringCat2(zoString *string, const char *prepend) {
  if (string == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return join(string, prepend, *string);
}

char *zoTrimLeft(char *string) {
  if (zoIsEmptyString(string) == 0) return string;
  size_t skip = 0;
  while (string[skip] != '\0' && trimmed_byte(string[skip])) ++skip;
  if (skip > 0) std::memmove(string, string + skip, std::strlen(string + skip) + 1);
  return string;
}

char *zoTrimRight(char *string) {
  if (zoIsEmptyString(string) == 0) return string;
  size_t end = std::strlen(string);
  while (end > 0 && trimmed_byte(string[end - 1])) --end;
  string[end] = '\0';
  return string;
}

char *zoTrimString(char *string) { return zoTrimLeft(zoTrimRight(string)); }

char *zoUpperString(char *string) {
  if (zoIsEmptyString(string) == 0) return string;
  for (char *p = string; *p != '\0'; ++p) *p = zudiri::ascii_upper(*p);
  return string;
}

char *zoLowerString(char *string) {
  if (zoIsEmptyString(string) == 0) return string;
  for (char *p = string; *p != '\0'; ++p) *p = zudiri::ascii_lower(*p);
  return string;
}

char *zoReplaceStr(const char *source, char *output, const char *search, const char *replacement) {
  if (output == nullptr) return output;
  output[0] = '\0';
  if (zoIsEmptyString(source) == 0) return output;
  size_t search_length = search == nullptr ? 0 : std::strlen(search);
  if (search_length == 0) {
    // Nothing to look for: an empty pattern matches everywhere and would
    // never advance, so the source is copied as it stands.
    std::strcpy(output, source);
    return output;
  }
  size_t replacement_length = replacement == nullptr ? 0 : std::strlen(replacement);
  char *out = output;
  const char *rest = source;
  for (const char *hit; (hit = std::strstr(rest, search)) != nullptr; rest = hit + search_length) {
    size_t head = static_cast<size_t>(hit - rest);
    std::memcpy(out, rest, head);
    out += head;
    if (replacement_length > 0) std::memcpy(out, replacement, replacement_length);
    out += replacement_length;
  }
  std::strcpy(out, rest);
  return output;
}

char *zoReplaceCRLF(const char *source, char *output) {
  if (output == nullptr) return output;
  char *out = output;
  if (zoIsEmptyString(source) != 0) {
    for (const char *p = source; *p != '\0'; ++p) {
      if (*p == '\n' && (p == source || p[-1] != '\r')) *out++ = '\r';
      *out++ = *p;
    }
  }
  *out = '\0';
  return output;
}

}  // extern "C"
