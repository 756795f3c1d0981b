// Lists, arrays and profiles walked as ranges: in order, typed, and (as
// C++20) real std::ranges ranges.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

#if __cplusplus >= 202002L
#include <algorithm>
#include <ranges>
#endif

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

const std::string kWalk = ZUDIRI_TEST_DATA "/cpp/walk.ini";

#if __cplusplus >= 202002L
// The lists are bidirectional, the arrays random access, and the profile ranges forward only.
static_assert(std::ranges::bidirectional_range<zudiri::ObList<>>);
static_assert(std::ranges::sized_range<zudiri::ObList<>>);
static_assert(std::ranges::bidirectional_range<zudiri::ListView<const char>>);
static_assert(std::ranges::random_access_range<zudiri::ObArray<>>);
static_assert(std::ranges::random_access_range<zudiri::ArrayView<int>>);
static_assert(std::ranges::forward_range<zudiri::SectionRange>);
static_assert(std::ranges::forward_range<zudiri::EntryRange>);
// Elements come out as raw char pointers, not String, so walking the list leaves ownership with
// it.
static_assert(std::same_as<std::ranges::range_value_t<zudiri::ObList<>>, char *>);
static_assert(std::same_as<std::ranges::range_value_t<zudiri::ListView<const char>>, const char *>);
static_assert(std::same_as<std::ranges::range_value_t<zudiri::SectionRange>, std::string_view>);
#endif

TEST(CppRanges, ListWalksInOrderBothWays) {
  zudiri::ObList<> list;
  // A default-made list already tests true, even while it is empty.
  ASSERT_TRUE(list);
  ASSERT_TRUE(list.push_back("b"));
  ASSERT_TRUE(list.push_back(zudiri::make_string("c")));
  // push_front puts "a" ahead of the two strings pushed before it.
  ASSERT_TRUE(list.push_front(zudiri::make_string("a")));
  Texts seen;
  for (auto *p : list) seen.emplace_back(p);
  EXPECT_EQ(seen, (Texts{"a", "b", "c"}));
  Texts typed;
  // as<const char>() walks the same elements typed as const char pointers.
  for (const char *p : list.as<const char>()) typed.emplace_back(p);
  EXPECT_EQ(typed, seen);
  Texts backwards;
  // Walks backwards by decrementing from end until begin is reached.
  for (auto it = list.end(); it != list.begin();) backwards.emplace_back(*--it);
  EXPECT_EQ(backwards, (Texts{"c", "b", "a"}));
  EXPECT_EQ(list.size(), 3u);
  // distance over the iterators agrees with size.
  EXPECT_EQ(std::distance(list.begin(), list.end()), 3);
}

TEST(CppRanges, EmptyAndMissingContainersWalkNothing) {
  zudiri::ObList<> list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  zudiri::ObArray<> array;
  EXPECT_EQ(array.begin(), array.end());
  // A view over nullptr is an empty range rather than a read through a null pointer.
  EXPECT_EQ(zudiri::ListView<char>(nullptr).begin(), zudiri::ListView<char>(nullptr).end());
  EXPECT_TRUE(zudiri::ArrayView<char>(nullptr).empty());
  zudiri::Profile none;
  EXPECT_EQ(none.sections().begin(), none.sections().end());
}

TEST(CppRanges, ArrayIndexesInOrder) {
  int numbers[] = {10, 20, 30};
  zudiri::ObArray<int *> array(1);  // grows past its first size
  for (int &n : numbers) ASSERT_TRUE(array.push_back(&n));
  std::vector<int> seen;
  for (auto *p : array) seen.push_back(*p);
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(*array[2], 30);
  // Subtracting iterators gives the element count, as random access allows.
  EXPECT_EQ(array.end() - array.begin(), 3);
  EXPECT_EQ(**(array.begin() + 1), 20);
  EXPECT_EQ(**std::prev(array.end()), 30);
  // A C-made array seen through a view of the element type.
  const int *first = *zudiri::ArrayView<const int>(array.native()).begin();
  EXPECT_EQ(first, &numbers[0]);
}

TEST(CppRanges, ProfileSectionsAndEntriesInFileOrder) {
  zudiri::Profile profile(kWalk);
  ASSERT_TRUE(profile);
  Texts sections;
  for (std::string_view section : profile.sections()) sections.emplace_back(section);
  // Sections come in file order with their own case, and the duplicate "net" is listed twice.
  EXPECT_EQ(sections, (Texts{"net", "Paths", "net"}));
  Pairs entries;
  for (auto [key, value] : profile.entries("NET"))  // the first of that name
    entries.emplace_back(key, value);
  EXPECT_EQ(entries, (Pairs{{"host", "example.org"},
                            {"port", "8080"},
                            {"empty", ""},
                            {"retries", "three"},
                            {"huge", "99999999999999999999"},
                            {"signed", "-42"}}));
  // "paths" matches the section written "Paths", which holds one entry.
  EXPECT_EQ(profile.entries("paths").size(), 1u);
  EXPECT_TRUE(profile.entries("missing").empty());
  EXPECT_TRUE(profile.entries("net ").empty());  // names are whole, blanks count
}

TEST(CppRanges, ProfileRangesSeeChanges) {
  zudiri_test::ScratchDir dir;
  // A copy of the fixture, so a write-back at the end cannot change the shared file.
  zudiri::Profile profile(dir.write("walk.ini", zudiri_test::read_file(kWalk)));
  ASSERT_TRUE(profile);
  profile.set("new", "k", "v");
  Pairs entries;
  for (auto [key, value] : profile.entries("new")) entries.emplace_back(key, value);
  EXPECT_EQ(entries, (Pairs{{"k", "v"}}));
  // The file's 3 sections plus "new" make 4.
  EXPECT_EQ(profile.sections().size(), 4u);
}

#if __cplusplus >= 202002L
TEST(CppRanges, StandardRangeAlgorithmsWork) {
  zudiri::ObList<> list;
  for (std::string_view text : {"x", "y", "z"}) ASSERT_TRUE(list.push_back(text));
  EXPECT_EQ(std::ranges::distance(list), 3);
  auto found = std::ranges::find_if(list, [](const char *p) { return std::string_view(p) == "y"; });
  ASSERT_NE(found, list.end());
  EXPECT_STREQ(*found, "y");
  EXPECT_EQ(std::ranges::find_if(list, [](const char *p) { return *p == 'q'; }), list.end());

  zudiri::ObArray<> array;
  for (std::string_view text : {"b", "a"}) ASSERT_TRUE(array.push_back(text));
  EXPECT_EQ(std::ranges::distance(array), 2);
  // The found iterator minus begin is "a"'s index, 1.
  EXPECT_EQ(std::ranges::find_if(array, [](const char *p) { return *p == 'a'; }) - array.begin(),
            1);

  zudiri::Profile profile(kWalk);
  ASSERT_TRUE(profile);
  EXPECT_EQ(std::ranges::distance(profile.sections()), 3);
  // count compares the contents of the string_views and finds both "net" sections.
  EXPECT_EQ(std::ranges::count(profile.sections(), std::string_view("net")), 2);
  auto entries = profile.entries("net");
  auto port = std::ranges::find_if(entries, [](auto entry) { return entry.first == "port"; });
  ASSERT_NE(port, entries.end());
  EXPECT_EQ((*port).second, "8080");
#if !defined(__clang__) || __clang_major__ >= 15  // older clang cannot build libstdc++'s views
  auto keys = entries | std::views::transform([](auto entry) { return entry.first; });
  // The transform view yields keys in order, and the third key, at index 2, is "empty".
  EXPECT_EQ(*std::ranges::next(keys.begin(), 2), "empty");
#endif
}
#endif

}  // namespace
