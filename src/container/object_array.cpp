// The object array: a growable block of element pointers.
//
// `capacity` always shows exactly what the record's callers were promised:
// it grows to the size that was asked for and no further, one element per
// Add once the initial size is used up. Copying the whole block on each such
// Add would make an Add loop quadratic, so the block really holds a hidden
// reserve: its true size is always reserve_for(capacity), the next power of
// two at or above `capacity`. The reserve is thus a function of the public
// field alone; nothing else is recorded, and `items` stays an ordinary heap
// block. Every pointer past `count` that was never used reads NULL.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zudiri.h"

namespace {

size_t reserve_for(int32_t capacity) {
  if (capacity <= 1) return 1;
  return std::bit_ceil(static_cast<size_t>(capacity));
}

// Makes room for at least n elements; `capacity` becomes exactly n when it
// was smaller. On failure the array is as it was.
bool grow(ZoObArray *array, int32_t n) {
  if (n < 0) return false;
  if (array->items == nullptr) {
    auto *block = static_cast<void **>(std::calloc(reserve_for(n), sizeof(void *)));
    if (block == nullptr) return false;
    array->items = block;
    array->capacity = n;
    return true;
  }
  if (array->capacity >= n) return true;
  size_t have = reserve_for(array->capacity);
  size_t want = reserve_for(n);
  if (want > have) {
    auto *block = static_cast<void **>(std::realloc(array->items, want * sizeof(void *)));
    if (block == nullptr) return false;
    std::memset(block + have, 0, (want - have) * sizeof(void *));
    array->items = block;
  }
  array->capacity = n;
  return true;
}

bool in_range(const ZoObArray *array, int32_t index) { return index >= 0 && index < array->count; }

int32_t array_add(ZoObArray *array, void *element) {
  if (array == nullptr || array->count == INT32_MAX) return -1;
  if (!grow(array, array->count + 1)) return -1;
  array->items[array->count++] = element;
  return 0;
}

int32_t array_insert_at(ZoObArray *array, void *element, int32_t position) {
  if (array == nullptr || array->count == INT32_MAX) return -1;
  if (!grow(array, array->count + 1)) return -1;
  if (position < 1) position = 1;
  if (position > array->count + 1) position = array->count + 1;
  size_t at = static_cast<size_t>(position - 1);
  std::memmove(array->items + at + 1, array->items + at,
               (static_cast<size_t>(array->count) - at) * sizeof(void *));
  array->items[at] = element;
  ++array->count;
  return 0;
}

void **array_get_items(ZoObArray *array) { return array != nullptr ? array->items : nullptr; }

void *array_get_at(ZoObArray *array, int32_t index) {
  if (array == nullptr || !in_range(array, index)) return nullptr;
  return array->items[index];
}

void *array_set_at(ZoObArray *array, void *element, int32_t index) {
  if (array == nullptr || !in_range(array, index)) return nullptr;
  void *old = array->items[index];
  array->items[index] = element;
  return old;
}

void array_remove_all(ZoObArray *array) {
  if (array == nullptr) return;
  std::free(array->items);
  array->items = nullptr;
  array->capacity = 0;
  array->count = 0;
}

void *array_remove_at(ZoObArray *array, int32_t index) {
  if (array == nullptr || !in_range(array, index)) return nullptr;
  void *removed = array->items[index];
  std::memmove(array->items + index, array->items + index + 1,
               static_cast<size_t>(array->count - index - 1) * sizeof(void *));
  --array->count;
  return removed;
}

int32_t array_get_count(ZoObArray *array) { return array != nullptr ? array->count : 0; }

}  // namespace

extern "C" {

int32_t zoInitObArray(ZoObArray *array, int32_t initialSize) {
  if (array == nullptr) return -1;
  array->items = nullptr;
  array->capacity = 0;
  array->count = 0;
  if (!grow(array, initialSize)) return -1;
  array->Add = array_add;
  array->InsertAt = array_insert_at;
  array->GetItems = array_get_items;
  array->GetAt = array_get_at;
  array->SetAt = array_set_at;
  array->RemoveAll = array_remove_all;
  array->RemoveAt = array_remove_at;
  array->GetCount = array_get_count;
  return 0;
}

ZoObArray *zoNewObArray(int32_t initialSize) {
  auto *array = static_cast<ZoObArray *>(std::calloc(1, sizeof(ZoObArray)));
  if (array == nullptr) return nullptr;
  if (zoInitObArray(array, initialSize) != 0) {
    std::free(array);
    return nullptr;
  }
  return array;
}

void zoFreeObArray(ZoObArray **array) {
  if (array == nullptr || *array == nullptr) return;
  if ((*array)->RemoveAll != nullptr) (*array)->RemoveAll(*array);
  std::free(*array);
  *array = nullptr;
}

}  // extern "C"
