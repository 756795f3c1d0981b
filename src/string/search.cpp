// Read-side string operations: positions, slices, fields and tokens.
// Positions are byte offsets (-1 for none); slices are fresh heap strings;
// tokens cut the caller's string in place.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZUDIRI_FIND_AVX2 1
#endif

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

// Horspool search keyed on a byte pair: `at[p]` is the largest index i
// (1 to m - 1) at which the pattern's pair (pattern[i - 1], pattern[i])
// hashes to slot p, 0 for none. A pair that does not occur moves the window
// by m - 1 at once; that step does not wait for the table, so the scan runs
// at the speed of the loads. Only windows wholly inside the block are read.
template <typename Index>
const char *find_pairs(const unsigned char *data, size_t size, const unsigned char *pattern,
                       size_t m) {
  // 1,024 slots: a long pattern's pairs fill few of them, so most steps
  // move the whole m - 1.
  auto slot = [](const unsigned char *end) { return ((end[-1] << 2) ^ end[0]) & 0x3FF; };
  Index at[1024] = {};
  const size_t m1 = m - 1;
  for (size_t i = 1; i < m1; ++i) at[slot(pattern + i)] = static_cast<Index>(i);
  // After a failed comparison: the move to the closest earlier pair in the
  // final pair's slot.
  const size_t retry = m1 - at[slot(pattern + m1)];
  at[slot(pattern + m1)] = static_cast<Index>(m1);
  const size_t last = size - 1;  // the last window end
  for (size_t end = m1; end <= last;) {
    size_t i = at[slot(data + end)];
    while (i == 0) {
      end += m1;
      if (end > last) return nullptr;
      i = at[slot(data + end)];
    }
    if (i < m1) {
      end += m1 - i;  // line the pair up with its place in the pattern
      continue;
    }
    if (std::memcmp(data + end - m1, pattern, m) == 0)
      return reinterpret_cast<const char *>(data + end - m1);
    end += retry;
  }
  return nullptr;
}

#if defined(__SSE2__)
// Sixteen window starts at a time: the pattern's first and last bytes are
// compared with the data at once, and only starts where both agree are
// confirmed with memcmp. A load reads data[at .. at + 15] and
// data[at + m - 1 .. at + m + 14], so the vector loop stops while both lie
// inside the block; the last starts are checked one by one.
const char *find_vector(const unsigned char *data, size_t size, const unsigned char *pattern,
                        size_t m) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(pattern[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(pattern[m - 1]));
  size_t at = 0;
  for (; at + m - 1 + 16 <= size; at += 16) {
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + m - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last))));
    while (mask != 0) {
      size_t start = at + static_cast<size_t>(__builtin_ctz(mask));
      if (std::memcmp(data + start + 1, pattern + 1, m - 2) == 0)
        return reinterpret_cast<const char *>(data + start);
      mask &= mask - 1;
    }
  }
  for (; at + m <= size; ++at)
    if (data[at] == pattern[0] && data[at + m - 1] == pattern[m - 1] &&
        std::memcmp(data + at + 1, pattern + 1, m - 2) == 0)
      return reinterpret_cast<const char *>(data + at);
  return nullptr;
}

// Up to this length the vector compare was measured faster than the shift
// table, which moves up to m - 1 bytes a step and so wins on longer ones.
constexpr size_t kVectorLimit = 16;
#endif

#if defined(ZUDIRI_FIND_AVX2)
#define ZUDIRI_AVX2 __attribute__((target("avx2")))

// The starts among the 32 from `at` whose first and last bytes agree.
ZUDIRI_AVX2 inline __m256i candidates(const unsigned char *data, size_t at, size_t m, __m256i first,
                                      __m256i last) {
  __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at));
  __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + m - 1));
  return _mm256_and_si256(_mm256_cmpeq_epi8(head, first), _mm256_cmpeq_epi8(tail, last));
}

ZUDIRI_AVX2 inline const char *confirm(const unsigned char *data, size_t at, __m256i found,
                                       const unsigned char *pattern, size_t m) {
  for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(found)); mask != 0;
       mask &= mask - 1) {
    size_t start = at + static_cast<size_t>(__builtin_ctz(mask));
    if (std::memcmp(data + start + 1, pattern + 1, m - 2) == 0)
      return reinterpret_cast<const char *>(data + start);
  }
  return nullptr;
}

// The vector search with 32 starts at a time, for processors that have
// AVX2 (nearly every x86-64 since 2013, but not all: chosen at run time).
ZUDIRI_AVX2 const char *find_vector32(const unsigned char *data, size_t size,
                                      const unsigned char *pattern, size_t m) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(pattern[0]));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(pattern[m - 1]));
  size_t at = 0;
  // Two blocks a step, tested together: candidates are rare, the loop's own
  // cost is not.
  for (; at + m - 1 + 64 <= size; at += 64) {
    __m256i low = candidates(data, at, m, first, last);
    __m256i high = candidates(data, at + 32, m, first, last);
    __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;
    if (const char *found = confirm(data, at, low, pattern, m)) return found;
    if (const char *found = confirm(data, at + 32, high, pattern, m)) return found;
  }
  for (; at + m - 1 + 32 <= size; at += 32)
    if (const char *found = confirm(data, at, candidates(data, at, m, first, last), pattern, m))
      return found;
  return find_vector(data + at, size - at, pattern, m);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

const char *find_bytes(const unsigned char *data, size_t size, const unsigned char *pattern) {
  size_t m = std::strlen(reinterpret_cast<const char *>(pattern));
  if (m > size) return nullptr;
  if (m == 1) return static_cast<const char *>(std::memchr(data, pattern[0], size));
#if defined(ZUDIRI_FIND_AVX2)
  if (m <= kVectorLimit && kHaveAvx2) return find_vector32(data, size, pattern, m);
#endif
#if defined(__SSE2__)
  if (m <= kVectorLimit) return find_vector(data, size, pattern, m);
#endif
  return m <= 256 ? find_pairs<uint8_t>(data, size, pattern, m)
                  : find_pairs<uint32_t>(data, size, pattern, m);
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
