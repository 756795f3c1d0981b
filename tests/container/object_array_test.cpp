/*
 * Tests the ZoObArray pointer array through its function slots, using letter addresses as elements
 * so that contents read back as a string. The cases pin exact growth, where capacity rises only to
 * the count needed, 1-based clamped insertion against 0-based indexed access, and null results
 * with no change for indices outside the elements. They also cover RemoveAll releasing the storage
 * and arrays kept in caller-owned records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zudiri.h"

namespace {

// Elements are the addresses of these letters; only the pointers matter.
char letters[] = "ABCDEFGHX";
// Each letter appears once, so every letter maps to its own address.
void *el(char c) { return &letters[std::string(letters).find(c)]; }

std::string contents(ZoObArray *array) {
  std::string out;
  for (int32_t i = 0; i < array->GetCount(array); ++i)
    out += *static_cast<char *>(array->GetAt(array, i));
  return out;
}

ZoObArray *abc() {
  ZoObArray *array = zoNewObArray(0);
  for (char c : std::string("ABC")) array->Add(array, el(c));
  return array;
}

TEST(ObjectArray, NewWithZeroAndNegativeSize) {
  ZoObArray *array = zoNewObArray(0);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->capacity, 0);
  EXPECT_EQ(array->count, 0);
  EXPECT_NE(array->GetItems(array), nullptr);  // an empty block, not "no storage"
  EXPECT_EQ(array->Add(array, el('A')), 0);
  EXPECT_EQ(array->capacity, 1);
  zoFreeObArray(&array);
  EXPECT_EQ(array, nullptr);
  zoFreeObArray(&array);  // a second call does nothing

  // Negative sizes are refused by both the allocating and the in-place constructor.
  EXPECT_EQ(zoNewObArray(-1), nullptr);
  ZoObArray own{};
  EXPECT_EQ(zoInitObArray(&own, -3), -1);
  EXPECT_EQ(own.Add, nullptr);  // slots are not filled when the storage fails
}

TEST(ObjectArray, CapacityGrowsToExactlyWhatIsNeeded) {
  ZoObArray *array = zoNewObArray(4);
  void **first = array->GetItems(array);
  for (int i = 0; i < 4; ++i) array->Add(array, el('A'));
  EXPECT_EQ(array->capacity, 4);
  // The first four Adds fit the initial block; after that each Add grows the capacity by exactly
  // one.
  EXPECT_EQ(array->GetItems(array), first);  // four Adds allocate nothing
  array->Add(array, el('B'));
  EXPECT_EQ(array->capacity, 5);
  for (int i = 0; i < 100; ++i) {
    array->Add(array, el('C'));
    ASSERT_EQ(array->capacity, array->count);
  }
  EXPECT_EQ(array->count, 105);
  zoFreeObArray(&array);
}

TEST(ObjectArray, StorageBeyondCountIsNull) {
  ZoObArray *array = zoNewObArray(8);
  array->Add(array, el('A'));
  // Slots past the count start out null; after the only element is removed, the next Adds fill
  // from index 0.
  for (int32_t i = 1; i < array->capacity; ++i) EXPECT_EQ(array->items[i], nullptr);
  array->RemoveAt(array, 0);
  for (int i = 0; i < 3; ++i) array->Add(array, el('B'));
  array->Add(array, el('C'));
  EXPECT_EQ(contents(array), "BBBC");
  zoFreeObArray(&array);
}

struct InsertCase {
  std::string start;
  int32_t position;
  std::string expected;
};

class ObjectArrayInsert : public testing::TestWithParam<InsertCase> {};

TEST_P(ObjectArrayInsert, ClampsThePosition) {
  const InsertCase &c = GetParam();
  ZoObArray *array = zoNewObArray(0);
  for (char ch : c.start) array->Add(array, el(ch));
  EXPECT_EQ(array->InsertAt(array, el('X'), c.position), 0);
  EXPECT_EQ(contents(array), c.expected);
  // Three elements plus the inserted one give capacity 4, so growth is exact here too.
  EXPECT_EQ(array->capacity, static_cast<int32_t>(c.expected.size()));
  zoFreeObArray(&array);
}

// InsertAt positions are 1-based: 1 puts X first, 3 before the third element, count + 1 or more at
// the end, and 0 or below at the front; an empty array takes X at any position.
INSTANTIATE_TEST_SUITE_P(Positions, ObjectArrayInsert,
                         testing::Values(InsertCase{"ABC", 1, "XABC"}, InsertCase{"ABC", 3, "ABXC"},
                                         InsertCase{"ABC", 4, "ABCX"},
                                         InsertCase{"ABC", 100, "ABCX"},
                                         InsertCase{"ABC", 0, "XABC"},
                                         InsertCase{"ABC", -5, "XABC"}, InsertCase{"", 1, "X"},
                                         InsertCase{"", -1, "X"}, InsertCase{"", 7, "X"}));

TEST(ObjectArray, IndexedAccessOutsideTheElements) {
  ZoObArray *array = abc();
  // GetAt, SetAt and RemoveAt are 0-based and return null for -1 and for count, changing nothing;
  // SetAt returns the element it replaced.
  EXPECT_EQ(array->GetAt(array, -1), nullptr);
  EXPECT_EQ(array->GetAt(array, 3), nullptr);
  EXPECT_EQ(array->SetAt(array, el('X'), 3), nullptr);
  EXPECT_EQ(array->SetAt(array, el('X'), -1), nullptr);
  EXPECT_EQ(contents(array), "ABC");
  EXPECT_EQ(array->SetAt(array, el('X'), 0), el('A'));
  EXPECT_EQ(contents(array), "XBC");
  EXPECT_EQ(array->RemoveAt(array, 3), nullptr);
  EXPECT_EQ(array->RemoveAt(array, -1), nullptr);
  EXPECT_EQ(contents(array), "XBC");
  zoFreeObArray(&array);
}

TEST(ObjectArray, RemoveAtKeepsCapacity) {
  ZoObArray *array = abc();
  EXPECT_EQ(array->RemoveAt(array, 0), el('A'));
  EXPECT_EQ(contents(array), "BC");
  EXPECT_EQ(array->capacity, 3);
  // Once A is gone, C sits at index 1, and the capacity stays 3.
  EXPECT_EQ(array->RemoveAt(array, 1), el('C'));
  EXPECT_EQ(contents(array), "B");
  zoFreeObArray(&array);
}

TEST(ObjectArray, RemoveAllLeavesAnUsableEmptyArray) {
  ZoObArray *array = abc();
  array->RemoveAll(array);
  // Unlike a new array of size 0, RemoveAll leaves no block at all, yet Add still works from
  // there.
  EXPECT_EQ(array->GetItems(array), nullptr);
  EXPECT_EQ(array->GetCount(array), 0);
  EXPECT_EQ(array->capacity, 0);
  EXPECT_EQ(array->Add(array, el('B')), 0);
  EXPECT_EQ(array->capacity, 1);
  EXPECT_EQ(contents(array), "B");
  zoFreeObArray(&array);
}

TEST(ObjectArray, CallerStorageRecord) {
  ZoObArray array;
  ASSERT_EQ(zoInitObArray(&array, 2), 0);
  array.Add(&array, el('A'));
  array.InsertAt(&array, el('B'), 1);
  EXPECT_EQ(contents(&array), "BA");
  array.RemoveAll(&array);  // the record itself stays ours
}

TEST(ObjectArray, ManyAddsAndInsertsKeepOrder) {
  ZoObArray *array = zoNewObArray(0);
  std::vector<void *> expected;
  static int values[3000];
  for (int i = 0; i < 3000; ++i) {
    if (i % 3 == 0) {
      // Every third value goes in at position 1, the front, and the vector mirrors each step; the
      // capacity must end equal to the 3000 elements.
      array->InsertAt(array, &values[i], 1);
      expected.insert(expected.begin(), &values[i]);
    } else {
      array->Add(array, &values[i]);
      expected.push_back(&values[i]);
    }
  }
  ASSERT_EQ(array->count, 3000);
  EXPECT_EQ(array->capacity, 3000);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(array->items[i], expected[i]);
  zoFreeObArray(&array);
}

}  // namespace
