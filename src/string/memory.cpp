// Heap strings: allocation, duplication, byte blocks and the three guards
// (emptiness, fallback, length) that the rest of the library calls first.
// Every block comes from malloc/calloc/realloc so zoFreeString can take it.
#include <cstdlib>
#include <cstring>

#include "zudiri.h"

namespace {

// The bytes a block of `length` plus its NUL takes; 0 where that does not
// fit a size_t (a 32-bit build asked for 4 GiB), which every caller refuses
// rather than allocate a block that wraps round to nothing.
size_t block_size(uint32_t length) { return static_cast<size_t>(length) + 1; }

}  // namespace

extern "C" {

zoString zoNewString(uint32_t length) {
  const size_t size = block_size(length);
  return size != 0 ? static_cast<zoString>(std::calloc(size, 1)) : nullptr;
}

zoString zoReAllocString(zoString *string, uint32_t length) {
  // A failed resize leaves the caller holding NULL; the old block is
  // released rather than leaked, since the caller no longer reaches it.
  if (string == nullptr) return nullptr;
  const size_t size = block_size(length);
  void *grown = size != 0 ? std::realloc(*string, size) : nullptr;
  if (grown == nullptr) std::free(*string);
  *string = static_cast<zoString>(grown);
  return *string;
}

void zoFreeString(zoString *string) {
  if (string == nullptr || *string == nullptr) return;
  std::free(*string);
  *string = nullptr;
}

int32_t zoIsEmptyString(const char *string) {
  return (string == nullptr || string[0] == '\0') ? 0 : -1;
}

const char *zoSafeString(const char *string, const char *fallback) {
  return string != nullptr ? string : fallback;
}

int32_t zoStringLen(const char *string) {
  if (zoIsEmptyString(string) == 0) return 0;
  return static_cast<int32_t>(std::strlen(string));
}

zoString zoStringDup(const char *source) {
  if (zoIsEmptyString(source) == 0) return nullptr;
  size_t n = std::strlen(source);
  auto copy = static_cast<zoString>(std::malloc(n + 1));
  if (copy != nullptr) std::memcpy(copy, source, n + 1);
  return copy;
}

zoString zoStringCopy(zoString *string, const char *source) {
  // Duplicate first: the source may be the very string being replaced.
  if (string == nullptr) return nullptr;
  zoString copy = zoStringDup(source);
  zoFreeString(string);
  *string = copy;
  return copy;
}

zoString zoDataDup(const void *data, uint32_t length) {
  if (length == 0 || data == nullptr || *static_cast<const char *>(data) == '\0') return nullptr;
  // Only the terminator needs zeroing: malloc, not zoNewString's calloc.
  const size_t size = block_size(length);
  auto block = size != 0 ? static_cast<zoString>(std::malloc(size)) : nullptr;
  if (block == nullptr) return nullptr;
  std::memcpy(block, data, length);
  block[length] = '\0';
  return block;
}

zoString zoDataCat(zoString *block, int32_t blockLength, const void *data, int32_t dataLength) {
  if (block == nullptr) return nullptr;
  int64_t old_length = blockLength > 0 ? blockLength : 0;
  int64_t add_length = (data != nullptr && dataLength > 0) ? dataLength : 0;
  if (old_length + add_length > UINT32_MAX - 1) return nullptr;
  zoString joined = zoNewString(static_cast<uint32_t>(old_length + add_length));
  if (joined == nullptr) return nullptr;
  if (*block != nullptr && old_length > 0) {
    std::memcpy(joined, *block, static_cast<size_t>(old_length));
    zoFreeString(block);
  }
  if (add_length > 0) std::memcpy(joined + old_length, data, static_cast<size_t>(add_length));
  *block = joined;
  return joined;
}

}  // extern "C"
