// Read-side string operations: positions, slices, fields and tokens.
// Positions are byte offsets (-1 for none); slices are fresh heap strings;
// tokens cut the caller's string in place.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zudiri.h"

namespace {

int32_t offset_of(const char *base, const char *found) {
  return found == nullptr ? -1 : static_cast<int32_t>(found - base);
}

// A fresh zero-filled string holding `length` bytes of `source` from `start`;
// the caller has clamped start and length to the string.
zoString slice(const char *source, int32_t start, int32_t length) {
  zoString result = zoNewString(static_cast<uint32_t>(length));
  if (result != nullptr && length > 0) std::memcpy(result, source + start, length);
  return result;
}

char *cut_at(char *separator, size_t skip) {
  if (separator == nullptr) return nullptr;
  *separator = '\0';
  return separator + skip;
}

// Horspool search keyed on the last two bytes of the window: a pair that
// does not occur in the pattern moves the window by nearly its length. Only
// whole windows inside [data, data + size) are ever read.
const char *find_bytes(const unsigned char *data, size_t size, const unsigned char *pattern) {
  size_t m = std::strlen(reinterpret_cast<const char *>(pattern));
  if (m > size) return nullptr;
  if (m == 1) return static_cast<const char *>(std::memchr(data, pattern[0], size));
  auto hash = [](unsigned char a, unsigned char b) { return ((a << 4) ^ b) & 0xFF; };
  // Shifts fit a byte; for longer patterns a smaller shift is still safe.
  uint8_t shift[256];
  auto clamp = [](size_t n) { return static_cast<uint8_t>(std::min<size_t>(n, 255)); };
  std::memset(shift, clamp(m - 1), sizeof shift);
  for (size_t i = 0; i + 2 < m; ++i) shift[hash(pattern[i], pattern[i + 1])] = clamp(m - 2 - i);
  // After a failed comparison: the distance to the closest earlier pair
  // that shares the final pair's slot.
  size_t last = hash(pattern[m - 2], pattern[m - 1]);
  size_t retry = shift[last];
  shift[last] = 0;
  const unsigned char *end = data + size - m;  // the last window's start
  for (const unsigned char *at = data; at <= end;) {
    size_t step = shift[hash(at[m - 2], at[m - 1])];
    if (step != 0) {
      at += step;
      continue;
    }
    if (std::memcmp(at, pattern, m) == 0) return reinterpret_cast<const char *>(at);
    at += retry;
  }
  return nullptr;
}

}  // namespace

extern "C" {

int32_t zoFindString(const char *string, const char *substring) {
  if (zoIsEmptyString(string) == 0 || substring == nullptr) return -1;
  return offset_of(string, std::strstr(string, substring));
}

int32_t zoFindOneOf(const char *string, const char *set) {
  if (zoIsEmptyString(string) == 0 || set == nullptr) return -1;
  return offset_of(string, std::strpbrk(string, set));
}

int32_t zoReverseFindStr(const char *string, int32_t character) {
  if (zoIsEmptyString(string) == 0) return -1;
  return offset_of(string, std::strrchr(string, static_cast<char>(character)));
}

int32_t zoFindData(const void *data, int32_t length, const char *pattern) {
  if (pattern == nullptr || pattern[0] == '\0') return 0;
  if (length <= 0 || data == nullptr) return -1;
  return offset_of(static_cast<const char *>(data),
                   find_bytes(static_cast<const unsigned char *>(data), static_cast<size_t>(length),
                              reinterpret_cast<const unsigned char *>(pattern)));
}

zoString zoMidString2(const char *string, int32_t start, int32_t count) {
  int32_t length = zoStringLen(string);
  start = std::max(start, 0);
  count = std::max(count, 0);
  if (start > length) {
    start = length;
    count = 0;
  } else if (static_cast<int64_t>(start) + count > length) {
    count = length - start;
  }
  return slice(string, start, count);
}

zoString zoMidString(const char *string, int32_t start) {
  int32_t length = zoStringLen(string);
  int32_t from = std::max(start, 0);
  return zoMidString2(string, from, from > length ? 0 : length - from);
}

zoString zoLeftString(const char *string, int32_t count) {
  int32_t length = zoStringLen(string);
  return slice(string, 0, count < 0 ? 0 : std::min(count, length));
}

zoString zoRightString(const char *string, int32_t count) {
  int32_t length = zoStringLen(string);
  int32_t take = count < 0 ? 0 : std::min(count, length);
  return slice(string, length - take, take);
}

int32_t zoSubString(const char *string, char *buffer, int32_t size, int32_t index,
                    const char *delimiters) {
  if (buffer == nullptr || size < 1 || delimiters == nullptr || zoIsEmptyString(string) == 0)
    return -1;
  auto copy_field = [&](const char *from, size_t n) {
    n = std::min(n, static_cast<size_t>(size - 1));
    std::memcpy(buffer, from, n);
    buffer[n] = '\0';
    return 0;
  };
  const char *rest = string;
  for (int32_t field = 0;; ++field) {
    const char *delimiter = std::strpbrk(rest, delimiters);
    if (delimiter == nullptr) {
      // An empty last field (after a trailing delimiter) counts as missing.
      if (field == index && *rest != '\0') return copy_field(rest, std::strlen(rest));
      return -1;
    }
    if (field == index) return copy_field(rest, static_cast<size_t>(delimiter - rest));
    rest = delimiter + 1;
  }
}

char *zoExtractStr(const char *string, char *buffer, int32_t size, const char *startTag,
                   const char *endTag) {
  if (buffer == nullptr || size < 1) return buffer;
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (zoIsEmptyString(string) == 0) return buffer;
  int32_t at = startTag != nullptr ? zoFindString(string, startTag) : -1;
  const char *from = at < 0 ? string : string + at + std::strlen(startTag);
  std::strncpy(buffer, from, static_cast<size_t>(size - 1));
  if (at >= 0 && endTag != nullptr) {
    int32_t end = zoFindString(buffer, endTag);
    if (end >= 0) buffer[end] = '\0';
  }
  return buffer;
}

char *zoStrToken(char *string, const char *separator) {
  if (zoIsEmptyString(string) == 0 || separator == nullptr) return nullptr;
  // An empty separator would "match" at the start and cut nothing useful.
  if (separator[0] == '\0') return nullptr;
  return cut_at(std::strstr(string, separator), std::strlen(separator));
}

char *zoChrToken(char *string, int32_t separator) {
  if (zoIsEmptyString(string) == 0 || static_cast<char>(separator) == '\0') return nullptr;
  return cut_at(std::strchr(string, static_cast<char>(separator)), 1);
}

char *zoReverseChrToken(char *string, int32_t separator) {
  if (zoIsEmptyString(string) == 0 || static_cast<char>(separator) == '\0') return nullptr;
  return cut_at(std::strrchr(string, static_cast<char>(separator)), 1);
}

char *zoStrTokenOneOf(char *string, const char *separators) {
  if (zoIsEmptyString(string) == 0 || separators == nullptr) return nullptr;
  return cut_at(std::strpbrk(string, separators), 1);
}

}  // extern "C"
