// The object list: a doubly linked list between two sentinels embedded in
// the record, so a record holding elements must never move.
#include <cstdint>
#include <cstdlib>

#include "frame/shared.h"
#include "zudiri.h"

namespace {

// The sentinels are the two nodes embedded in the record; no other node ever compares equal to
// them.
bool is_sentinel(const ZoObList *list, const ZoObListNode *node) {
  return node == &list->head || node == &list->tail;
}

// Turns a sentinel into NULL, so the navigation methods never hand a caller a node it must not
// read or unlink.
ZoObListNode *visible(const ZoObList *list, ZoObListNode *node) {
  return node == nullptr || is_sentinel(list, node) ? nullptr : node;
}

// Walks forward from the first real node, so finding index i costs i steps; any index outside
// 0..count-1 gives NULL.
ZoObListNode *node_at(ZoObList *list, int32_t index) {
  if (index < 0 || index >= list->count) return nullptr;
  ZoObListNode *node = list->head.next;
  for (int32_t i = 0; i < index; ++i) node = node->next;
  return node;
}

// Links a fresh node holding `element` in front of `before`.
int32_t link_before(ZoObList *list, ZoObListNode *before, void *element) {
  // Every field is set below; calloc would also miss malloc's fast path.
  auto *node = static_cast<ZoObListNode *>(std::malloc(sizeof(ZoObListNode)));
  if (node == nullptr) return -1;
  node->data = element;
  // `before` may be the tail sentinel or the first node after the head, so `before->prev` is never
  // NULL and no end case is needed.
  node->prev = before->prev;
  node->next = before;
  before->prev->next = node;
  before->prev = node;
  ++list->count;
  return 0;
}

// Frees only the node and hands back its element, which stays the caller's; RemoveAll is the one
// caller that frees it too.
void *unlink(ZoObList *list, ZoObListNode *node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  --list->count;
  void *data = node->data;
  std::free(node);
  return data;
}

int32_t list_add_head(ZoObList *list, void *element) {
  if (list == nullptr) return -1;
  // On an empty list head.next is the tail, so this links the node between the two sentinels.
  return link_before(list, list->head.next, element);
}

int32_t list_add_tail(ZoObList *list, void *element) {
  if (list == nullptr) return -1;
  return link_before(list, &list->tail, element);
}

// `position` counts from 1: with three elements, position 2 links before index 1, so the new
// element becomes the second; 0 or less goes first, and 4 or more goes last.
int32_t list_insert_at(ZoObList *list, void *element, int32_t position) {
  if (list == nullptr) return -1;
  if (position <= 0 || list->count == 0) return list_add_head(list, element);
  if (position > list->count) return list_add_tail(list, element);
  return link_before(list, node_at(list, position - 1), element);
}

ZoObListNode *list_get_head(ZoObList *list) {
  return list != nullptr ? visible(list, list->head.next) : nullptr;
}

ZoObListNode *list_get_tail(ZoObList *list) {
  return list != nullptr ? visible(list, list->tail.prev) : nullptr;
}

ZoObListNode *list_get_prev(ZoObList *list, ZoObListNode *node) {
  if (list == nullptr || node == nullptr || is_sentinel(list, node)) return nullptr;
  return visible(list, node->prev);
}

ZoObListNode *list_get_next(ZoObList *list, ZoObListNode *node) {
  if (list == nullptr || node == nullptr || is_sentinel(list, node)) return nullptr;
  return visible(list, node->next);
}

// Needs no list: the node carries its own element.
void *list_get_data(ZoObList *, ZoObListNode *node) {
  return node != nullptr ? node->data : nullptr;
}

// Replaces the element in place and returns the old one; the node and its neighbours are
// untouched.
void *list_set_at(ZoObList *list, void *element, int32_t index) {
  if (list == nullptr) return nullptr;
  ZoObListNode *node = node_at(list, index);
  if (node == nullptr) return nullptr;
  void *old = node->data;
  node->data = element;
  return old;
}

void *list_remove_at(ZoObList *list, int32_t index) {
  if (list == nullptr) return nullptr;
  ZoObListNode *node = node_at(list, index);
  return node != nullptr ? unlink(list, node) : nullptr;
}

// Frees every element with free() as well as its node, so everything left in the list must have
// come from malloc.
void list_remove_all(ZoObList *list) {
  if (list == nullptr) return;
  while (list->count > 0) std::free(unlink(list, list->head.next));
}

// Compares pointers, not contents, and removes only the first node holding `element`.
void *list_remove(ZoObList *list, void *element) {
  if (list == nullptr) return nullptr;
  for (ZoObListNode *node = list->head.next; node != &list->tail; node = node->next)
    if (node->data == element) return unlink(list, node);
  return nullptr;
}

void *list_get_at(ZoObList *list, int32_t index) {
  if (list == nullptr) return nullptr;
  ZoObListNode *node = node_at(list, index);
  return node != nullptr ? node->data : nullptr;
}

// qsort gets the element pointers, so `compare` receives pointers to those pointers, and equal
// elements may end up in any order. When the copy cannot be allocated, it returns -1 and leaves
// the list as it was.
int32_t list_sort(ZoObList *list, ZoObListCompare compare) {
  if (list == nullptr || compare == nullptr) return -1;
  if (list->count == 0) return 0;
  auto *items =
      static_cast<void **>(std::malloc(static_cast<size_t>(list->count) * sizeof(void *)));
  if (items == nullptr) return -1;
  size_t i = 0;
  for (ZoObListNode *node = list->head.next; node != &list->tail; node = node->next)
    items[i++] = node->data;
  std::qsort(items, i, sizeof(void *), compare);
  // The nodes stay where they are; one walk writes the sorted order into them.
  i = 0;
  for (ZoObListNode *node = list->head.next; node != &list->tail; node = node->next)
    node->data = items[i++];
  std::free(items);
  return 0;
}

int32_t list_get_count(ZoObList *list) { return list != nullptr ? list->count : 0; }

// The name is kept in the record's own `name` field; zoFreeObList releases it.
const char *list_set_name(ZoObList *list, const char *name) {
  if (list == nullptr) return nullptr;
  return zoStringCopy(&list->name, name);
}

// Never returns NULL: a missing list or an unset name both read as the empty string.
const char *list_get_name(ZoObList *list) {
  if (list == nullptr) return zudiri::kEmptyString;
  return zoSafeString(list->name, zudiri::kEmptyString);
}

}  // namespace

extern "C" {

int32_t zoInitObList(ZoObList *list) {
  if (list == nullptr) return -1;
  list->AddHead = list_add_head;
  list->AddTail = list_add_tail;
  list->InsertAt = list_insert_at;
  list->GetHead = list_get_head;
  list->GetTail = list_get_tail;
  list->GetPrev = list_get_prev;
  list->GetNext = list_get_next;
  list->GetData = list_get_data;
  list->SetAt = list_set_at;
  list->RemoveAll = list_remove_all;
  list->RemoveAt = list_remove_at;
  list->Remove = list_remove;
  list->GetAt = list_get_at;
  list->Sort = list_sort;
  list->GetCount = list_get_count;
  list->SetName = list_set_name;
  list->GetName = list_get_name;
  // Each sentinel points at the other, which makes the list empty; nodes later linked in point
  // back into the record, so the record must not move afterwards.
  list->head = ZoObListNode{nullptr, nullptr, &list->tail};
  list->tail = ZoObListNode{nullptr, &list->head, nullptr};
  list->name = nullptr;
  list->count = 0;
  return 0;
}

// zoInitObList fails only for NULL, so its result needs no check here.
ZoObList *zoNewObList(void) {
  auto *list = static_cast<ZoObList *>(std::calloc(1, sizeof(ZoObList)));
  if (list == nullptr) return nullptr;
  zoInitObList(list);
  return list;
}

void zoFreeObList(ZoObList **list) {
  if (list == nullptr || *list == nullptr) return;
  ZoObList *doomed = *list;
  // The check covers a record that is zeroed but was never initialised, where RemoveAll is still
  // NULL.
  if (doomed->RemoveAll != nullptr) doomed->RemoveAll(doomed);
  zoFreeString(&doomed->name);
  std::free(doomed);
  *list = nullptr;
}

}  // extern "C"
