// The header-only C++ layer: owners release what they hold, exactly once,
// and the text helpers give the C functions' results as std::string.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

namespace {

// While one NamedLock holds a path, a second one on it is not held; moving hands the hold to the
// target and leaves the source empty, and release lets a new lock take it.
TEST(CppLayer, NamedLockIsHeldUntilReleasedOrMoved) {
  zudiri_test::ScratchDir dir;
  std::string path = dir / "app.lock";
  zudiri::NamedLock first(path);
  ASSERT_TRUE(first.held());
  EXPECT_FALSE(zudiri::NamedLock(path).held());  // one holder at a time
  zudiri::NamedLock moved(std::move(first));
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(moved.held());
  moved.release();
  EXPECT_TRUE(zudiri::NamedLock(path).held());
}

// The stream lists "." and ".." along with the files; a directory that does not exist gives no
// entries instead of an error.
TEST(CppLayer, DirStreamListsEntriesAndReadsMissingAsEmpty) {
  zudiri_test::ScratchDir dir;
  dir.write("a.txt");
  dir.write("b.txt");
  std::set<std::string> names;
  zudiri::DirStream stream(dir.path());
  while (const ZoDirent *entry = stream.next()) names.insert(entry->d_name);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.txt", "b.txt"}));
  zudiri::DirStream missing(dir / "missing");
  EXPECT_EQ(missing.next(), nullptr);
}

// take returns the text of a heap string as std::string and gives "" for null; encode_url turns a
// space into "+" and "." into "%2E"; encode_key gives no value for empty input and decode_key none
// for text that is not hex.
TEST(CppLayer, TextHelpers) {
  EXPECT_EQ(zudiri::format("%s-%d", "a", 7), "a-7");
  EXPECT_EQ(zudiri::take(zoStringDup("owned")), "owned");
  EXPECT_EQ(zudiri::take(nullptr), "");
  EXPECT_EQ(zudiri::trim(" \tk = v\r\n"), "k = v");
  EXPECT_EQ(zudiri::encode_url("a b.c"), "a+b%2Ec");
  EXPECT_EQ(zudiri::decode_url("a+b%2Ec"), "a b.c");
  auto hex = zudiri::encode_key("s3cret");
  ASSERT_TRUE(hex.has_value());
  EXPECT_EQ(zudiri::decode_key(*hex), "s3cret");
  EXPECT_FALSE(zudiri::encode_key("").has_value());
  EXPECT_FALSE(zudiri::decode_key("XYZ").has_value());
  EXPECT_EQ(zudiri::make_uuid(10).size(), 10u);
  EXPECT_EQ(zudiri::current_time("%Y").size(), 4u);
  // Three characters for "/x/", a 24-character name and four for ".log".
  EXPECT_EQ(zudiri::temp_name("/x", "log").size(), 3u + 24 + 4);
  EXPECT_FALSE(zudiri::temp_name(nullptr, nullptr).empty());  // NULL: the defaults
}

// Section and key lookup ignores case, so "NET" and "Port" find the entry written as "net" and
// "port".
TEST(CppLayer, ProfilesThroughOwners) {
  zudiri_test::ScratchDir dir;
  std::string path = dir / "app.ini";
  ASSERT_TRUE(zudiri::set_profile(path, "net", "port", "80"));
  EXPECT_EQ(zudiri::get_profile(path, "NET", "Port"), "80");
  EXPECT_EQ(zudiri::get_profile(path, "net", "missing").value_or("fallback"), "fallback");
  {
    zudiri::Profile profile = zudiri::open_profile(path);
    ASSERT_TRUE(profile);
    profile->SetString(profile.get(), "net", "port", "81");  // the C slots stay in reach
  }  // released here, and written back because it changed
  EXPECT_EQ(zudiri::get_profile(path, "net", "port"), "81");
  EXPECT_FALSE(zudiri::open_profile(dir / "absent.ini"));
}

// The list owner frees the list together with its strings when it goes out of scope.
TEST(CppLayer, ContainerOwners) {
  zudiri::ObList list = zudiri::make_list();
  ASSERT_TRUE(list);
  list->AddTail(list.get(), zoStringDup("x"));                // released with the list
  zudiri::ObArray array = zudiri::make_array<ZoObList *>(2);  // borrows the list
  ASSERT_TRUE(array);
  array->Add(array.get(), list.get());
  EXPECT_EQ(array->GetCount(array.get()), 1);
}

}  // namespace
