/*
 * Exercises the C doubly linked pointer list through its function-pointer slots, each called with
 * the list itself as first argument. Most tests build lists of pointers into a static letter
 * buffer with make, read them back as strings with forward and backward, and empty them with
 * release before freeing, because RemoveAll frees the elements it holds. Tests whose lists hold
 * heap strings from zoStringDup free the list directly instead. The last test fills a caller-owned
 * record with zoInitObList rather than allocating one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zudiri.h"

namespace {

// The elements are addresses inside this buffer, so every comparison in these tests is by pointer,
// not by character.
char letters[] = "abcdxy";
// Finds the first occurrence of the letter, so each call for the same letter yields the same
// pointer and EXPECT_EQ against a stored element compares addresses.
void *el(char c) { return &letters[std::string(letters).find(c)]; }

// Follows next links from the head until GetNext answers null, appending the character each
// element points at; a list built from "abc" gives "abc".
std::string forward(ZoObList *list) {
  std::string out;
  for (ZoObListNode *n = list->GetHead(list); n != nullptr; n = list->GetNext(list, n))
    out += *static_cast<char *>(list->GetData(list, n));
  return out;
}

// Follows prev links from the tail, so "abc" gives "cba"; comparing this with forward checks that
// the prev and next links agree.
std::string backward(ZoObList *list) {
  std::string out;
  for (ZoObListNode *n = list->GetTail(list); n != nullptr; n = list->GetPrev(list, n))
    out += *static_cast<char *>(list->GetData(list, n));
  return out;
}

// A list of pointers into `letters`; its RemoveAll must not free them, so
// tests take them out again before freeing the list.
ZoObList *make(const std::string &elements) {
  ZoObList *list = zoNewObList();
  for (char c : elements) list->AddTail(list, el(c));
  return list;
}

// Detaches every element by index 0 until the count is zero, so nothing in letters is freed, then
// frees the list; zoFreeObList takes the pointer's address and leaves it null.
void release(ZoObList *&list) {
  while (list->GetCount(list) > 0) list->RemoveAt(list, 0);
  zoFreeObList(&list);
}

// A fresh list answers every query on a null node with null, sorts its empty contents
// successfully, and a second free through the nulled pointer is expected to do nothing.
TEST(ObjectList, NewList) {
  ZoObList *list = zoNewObList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(list), 0);
  EXPECT_EQ(list->GetHead(list), nullptr);
  EXPECT_EQ(list->GetTail(list), nullptr);
  EXPECT_STREQ(list->GetName(list), "");
  EXPECT_EQ(list->GetNext(list, nullptr), nullptr);
  EXPECT_EQ(list->GetPrev(list, nullptr), nullptr);
  EXPECT_EQ(list->GetData(list, nullptr), nullptr);
  EXPECT_EQ(list->Sort(list, [](const void *, const void *) { return 0; }), 0);
  zoFreeObList(&list);
  EXPECT_EQ(list, nullptr);
  zoFreeObList(&list);
}

// Head and tail are real nodes: the head's prev and the tail's next are null, and AddHead puts the
// new element before the old head.
TEST(ObjectList, WalksBothWaysWithoutSentinels) {
  ZoObList *list = make("abc");
  EXPECT_EQ(list->GetAt(list, 0), el('a'));
  EXPECT_EQ(list->GetAt(list, 2), el('c'));
  EXPECT_EQ(forward(list), "abc");
  EXPECT_EQ(backward(list), "cba");
  list->AddHead(list, el('d'));
  EXPECT_EQ(forward(list), "dabc");
  EXPECT_EQ(list->GetPrev(list, list->GetHead(list)), nullptr);
  EXPECT_EQ(list->GetNext(list, list->GetTail(list)), nullptr);
  release(list);
}

// The letters to start from, the position handed to InsertAt, and the order expected once x is
// inserted.
struct InsertCase {
  std::string start;
  int32_t position;
  std::string expected;
};

class ObjectListInsert : public testing::TestWithParam<InsertCase> {};

// As the cases show, InsertAt counts positions from 1 while GetAt counts from 0: position p
// inserts before the p-th element, so "abc" with 3 gives "abxc"; the count and both walk
// directions are checked after each insert.
TEST_P(ObjectListInsert, ClampsThePosition) {
  const InsertCase &c = GetParam();
  ZoObList *list = make(c.start);
  EXPECT_EQ(list->InsertAt(list, el('x'), c.position), 0);
  EXPECT_EQ(forward(list), c.expected);
  EXPECT_EQ(backward(list), std::string(c.expected.rbegin(), c.expected.rend()));
  EXPECT_EQ(list->GetCount(list), static_cast<int32_t>(c.expected.size()));
  release(list);
}

// Positions at or below 1 put x at the head and positions past the count at the tail; an empty
// list takes x alone whatever the position.
INSTANTIATE_TEST_SUITE_P(Positions, ObjectListInsert,
                         testing::Values(InsertCase{"abc", 1, "xabc"}, InsertCase{"abc", 3, "abxc"},
                                         InsertCase{"abc", 4, "abcx"},
                                         InsertCase{"abc", 99, "abcx"},
                                         InsertCase{"abc", 0, "xabc"},
                                         InsertCase{"abc", -5, "xabc"}, InsertCase{"", 5, "x"},
                                         InsertCase{"", -5, "x"}));

// SetAt returns the pointer it replaced and RemoveAt the one it detached; any index outside 0 to
// count minus one yields null and leaves the list as it was, so after "ayc" loses index 0 the
// index 2 is already out of range.
TEST(ObjectList, IndexOperations) {
  ZoObList *list = make("abc");
  EXPECT_EQ(list->SetAt(list, el('y'), 1), el('b'));
  EXPECT_EQ(forward(list), "ayc");
  EXPECT_EQ(list->SetAt(list, el('y'), 3), nullptr);
  EXPECT_EQ(list->SetAt(list, el('y'), -1), nullptr);
  EXPECT_EQ(list->GetAt(list, -1), nullptr);
  EXPECT_EQ(list->GetAt(list, 3), nullptr);
  EXPECT_EQ(forward(list), "ayc");
  EXPECT_EQ(list->RemoveAt(list, 0), el('a'));
  EXPECT_EQ(list->RemoveAt(list, 2), nullptr);
  EXPECT_EQ(forward(list), "yc");
  EXPECT_EQ(list->GetCount(list), 2);
  release(list);
}

// Remove compares stored pointers from the head onward, taking the first b of "abab"; the tail
// node captured beforehand is still the tail, so other nodes are not reallocated.
TEST(ObjectList, RemoveTakesTheOccurrenceNearestTheHead) {
  ZoObList *list = make("abab");
  ZoObListNode *last_b = list->GetTail(list);
  EXPECT_EQ(list->Remove(list, el('b')), el('b'));
  EXPECT_EQ(forward(list), "aab");
  EXPECT_EQ(list->GetTail(list), last_b);  // held nodes stay valid
  char copy = 'a';
  EXPECT_EQ(list->Remove(list, &copy), nullptr);  // pointers, not contents
  EXPECT_EQ(list->Remove(list, el('d')), nullptr);
  EXPECT_EQ(forward(list), "aab");
  release(list);
}

// RemoveAll frees each element, a null element among them included, and leaves the list empty but
// still usable for AddTail.
TEST(ObjectList, RemoveAllReleasesTheElements) {
  ZoObList *list = zoNewObList();
  list->AddTail(list, zoStringDup("one"));
  list->AddTail(list, nullptr);
  list->AddTail(list, zoStringDup("two"));
  list->SetName(list, "owned");
  EXPECT_EQ(list->GetCount(list), 3);
  list->RemoveAll(list);  // leak checkers see the strings go
  EXPECT_EQ(list->GetCount(list), 0);
  EXPECT_EQ(list->GetHead(list), nullptr);
  EXPECT_EQ(list->AddTail(list, zoStringDup("three")), 0);
  zoFreeObList(&list);
}

// SetName returns the stored name; an empty or null name stores none, returns null, and GetName
// then reports an empty string.
TEST(ObjectList, Names) {
  ZoObList *list = zoNewObList();
  EXPECT_STREQ(list->SetName(list, "s1"), "s1");
  EXPECT_STREQ(list->GetName(list), "s1");
  EXPECT_STREQ(list->SetName(list, list->GetName(list)), "s1");  // its own name again
  EXPECT_EQ(list->SetName(list, ""), nullptr);
  EXPECT_STREQ(list->GetName(list), "");
  list->SetName(list, "s2");
  EXPECT_EQ(list->SetName(list, nullptr), nullptr);
  EXPECT_STREQ(list->GetName(list), "");
  list->SetName(list, "kept until free");
  zoFreeObList(&list);
}

// The comparator receives the address of each stored pointer, not the string, so it dereferences
// once before strcmp.
int by_text(const void *left, const void *right) {
  return std::strcmp(*static_cast<char *const *>(left), *static_cast<char *const *>(right));
}

// Sort reorders the data pointers inside the existing nodes: the head node is the same object
// afterwards, and the backward walk ("pkfba", the first letters from the tail) shows the prev
// links follow the new order.
TEST(ObjectList, SortWritesIntoTheSameNodes) {
  ZoObList *list = zoNewObList();
  const char *words[] = {"pear", "apple", "fig", "kiwi", "banana"};
  for (const char *w : words) list->AddTail(list, zoStringDup(w));
  ZoObListNode *first = list->GetHead(list);
  EXPECT_EQ(list->Sort(list, by_text), 0);
  EXPECT_EQ(list->GetHead(list), first);
  std::string order;
  for (ZoObListNode *n = list->GetHead(list); n != nullptr; n = list->GetNext(list, n))
    order += std::string(static_cast<char *>(n->data)) + " ";
  EXPECT_EQ(order, "apple banana fig kiwi pear ");
  std::string back;
  for (ZoObListNode *n = list->GetTail(list); n != nullptr; n = list->GetPrev(list, n))
    back += static_cast<char *>(n->data)[0];
  EXPECT_EQ(back, "pkfba");
  zoFreeObList(&list);
}

// The record is filled with the byte 0xAB first, so every field read afterwards must have been set
// by zoInitObList; the record itself is never freed, only its elements and its name are released.
TEST(ObjectList, CallerStorageRecord) {
  ZoObList list;
  std::memset(&list, 0xAB, sizeof list);  // whatever it held is overwritten
  EXPECT_EQ(zoInitObList(&list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.name, nullptr);
  EXPECT_EQ(list.head.prev, nullptr);
  EXPECT_EQ(list.tail.next, nullptr);
  list.AddTail(&list, zoStringDup("a"));
  list.AddHead(&list, zoStringDup("b"));
  list.SetName(&list, "mine");
  EXPECT_STREQ(static_cast<char *>(list.GetAt(&list, 0)), "b");
  list.RemoveAll(&list);
  list.SetName(&list, nullptr);
}

}  // namespace
