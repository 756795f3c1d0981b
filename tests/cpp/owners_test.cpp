// Owners say in their type how elements are released, and move like the
// standard owners do.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

namespace {

// Widget adds one to the shared counter when it is destroyed, so a test can count how many objects
// a container deleted by reading a single int.
struct Widget {
  explicit Widget(int *ends) : ends_(ends) {}
  ~Widget() { ++*ends_; }
  int *ends_;
};

// CanPush asks at compile time whether push_back accepts an Element. The primary template answers
// false; the partial specialization below is picked only when the push_back expression is well
// formed, through void_t.
template <typename Container, typename Element, typename = void>
struct CanPush : std::false_type {};
template <typename Container, typename Element>
struct CanPush<
    Container, Element,
    std::void_t<decltype(std::declval<Container &>().push_back(std::declval<Element>()))>>
    : std::true_type {};

// An object made with new cannot go where zoFreeString would release it.
static_assert(!CanPush<zudiri::ObList<>, Widget *>::value);
// The array's default element type refuses a raw Widget pointer just as the list's does.
static_assert(!CanPush<zudiri::ObArray<>, Widget *>::value);
// A list of unique_ptr does not take a raw pointer either, so ownership has to be handed over as a
// unique_ptr.
static_assert(!CanPush<zudiri::ObList<std::unique_ptr<Widget>>, Widget *>::value);
static_assert(CanPush<zudiri::ObList<std::unique_ptr<Widget>>, std::unique_ptr<Widget>>::value);
static_assert(CanPush<zudiri::ObList<Widget *>, Widget *>::value);
static_assert(CanPush<zudiri::ObList<>, zudiri::String>::value);
// The default element type is String, so the two spellings name one type.
static_assert(std::is_same_v<zudiri::ObList<>, zudiri::ObList<zudiri::String>>);

// kMoveOnly holds when a type moves without throwing and cannot be copied, so each owner is the
// only one holding its elements.
template <typename T>
constexpr bool kMoveOnly =
    std::is_nothrow_move_constructible_v<T> &&std::is_nothrow_move_assignable_v<T> &&
    !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T>;
static_assert(kMoveOnly<zudiri::ObList<>>);
static_assert(kMoveOnly<zudiri::ObArray<>>);
static_assert(kMoveOnly<zudiri::Profile>);
static_assert(kMoveOnly<zudiri::DirStream>);
static_assert(kMoveOnly<zudiri::NamedLock>);

TEST(CppOwners, TypedOwnersDeleteTheirObjects) {
  int ends = 0;
  {
    zudiri::ObList<std::unique_ptr<Widget>> list;
    // The array starts with room for one element, so the later pushes make it grow while it owns
    // what it holds.
    zudiri::ObArray<std::unique_ptr<Widget>> array(1);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(list.push_back(std::make_unique<Widget>(&ends)));
      ASSERT_TRUE(array.push_back(std::make_unique<Widget>(&ends)));
    }
    ASSERT_TRUE(list.push_front(std::make_unique<Widget>(&ends)));
    for (Widget *w : list) EXPECT_EQ(w->ends_, &ends);
    EXPECT_EQ(ends, 0);
    // Move construction hands all four Widgets to moved, and the source then tests false.
    zudiri::ObList<std::unique_ptr<Widget>> moved = std::move(list);
    EXPECT_FALSE(list);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.size(), 4u);
  }
  // 3 in the list, 3 in the array and 1 from push_front make 7. Each is deleted exactly once when
  // moved and array end, and the moved-from list adds none.
  EXPECT_EQ(ends, 7);
}

TEST(CppOwners, BorrowingContainersReleaseNothing) {
  int ends = 0;
  // kept lives on the stack, so the pointer containers below must not delete it.
  Widget kept(&ends);
  {
    zudiri::ObList<Widget *> list;
    zudiri::ObArray<const Widget *> array;
    ASSERT_TRUE(list.push_back(&kept));
    ASSERT_TRUE(array.push_back(&kept));
  }
  EXPECT_EQ(ends, 0);  // and a release of a stack object would crash here
}

TEST(CppOwners, StringContainersReleaseTheirStrings) {
  // Run under the leak checker: every string goes back through zoFreeString.
  zudiri::ObArray<> array;
  ASSERT_TRUE(array.push_back("one"));
  ASSERT_TRUE(array.push_back(zudiri::String(zoStringDup("two"))));
  EXPECT_STREQ(array[1], "two");
  zudiri::ObList<> list;
  ASSERT_TRUE(list.push_back(""));
  EXPECT_STREQ(*list.begin(), "");
  // Move assignment from a new empty list ends the old contents at this point, before the test
  // itself ends.
  list = zudiri::ObList<>();  // the old list's strings are released here
  EXPECT_TRUE(list.empty());
  // A list made in C is taken over with the same rule.
  ZoObList *raw = zoNewObList();
  raw->AddTail(raw, zoStringDup("c"));
  // From here adopted is the only owner of raw and of "c"; raw is not released separately
  // afterwards.
  zudiri::ObList<> adopted(raw);
  EXPECT_EQ(adopted.size(), 1u);
}

TEST(CppOwners, DirStreamMovesMidWalk) {
  zudiri_test::ScratchDir dir;
  dir.write("a");
  dir.write("b");
  std::set<std::string> names;
  zudiri::DirStream first(dir.path());
  ASSERT_TRUE(first.is_open());
  names.insert(first.next()->d_name);
  // The moved-to stream continues from where first stopped, so the names gathered across the three
  // objects contain every entry once.
  zudiri::DirStream second(std::move(first));
  EXPECT_FALSE(first.is_open());  // NOLINT(bugprone-use-after-move)
  // A moved-from stream returns nullptr from next instead of reading.
  EXPECT_EQ(first.next(), nullptr);
  zudiri::DirStream third;
  third = std::move(second);
  while (const ZoDirent *entry = third.next()) names.insert(entry->d_name);
  // "." and ".." are in the set, so the stream does not skip them.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b"}));
  third.close();
  EXPECT_FALSE(third.is_open());
}

}  // namespace
