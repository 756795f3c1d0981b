#include <gtest/gtest.h>

#include <cstring>

#include "zudiri.h"

namespace {

TEST(StringMemory, NewStringIsZeroFilled) {
  zoString s = zoNewString(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  zoFreeString(&s);
  EXPECT_EQ(s, nullptr);
  zoFreeString(&s);  // a second release does nothing
}

TEST(StringMemory, EmptinessAndLength) {
  EXPECT_EQ(zoIsEmptyString(nullptr), 0);
  EXPECT_EQ(zoIsEmptyString(""), 0);
  EXPECT_EQ(zoIsEmptyString("a"), -1);
  EXPECT_EQ(zoStringLen(nullptr), 0);
  EXPECT_EQ(zoStringLen("abc"), 3);
  EXPECT_STREQ(zoSafeString(nullptr, "x"), "x");
  const char *empty = "";
  EXPECT_EQ(zoSafeString(empty, "x"), empty);
}

TEST(StringMemory, DupAndCopy) {
  EXPECT_EQ(zoStringDup(""), nullptr);
  EXPECT_EQ(zoStringDup(nullptr), nullptr);
  zoString s = zoStringDup("abc");
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(zoStringCopy(&s, ""), nullptr);
  EXPECT_EQ(s, nullptr);
  zoStringCopy(&s, "xy");
  EXPECT_STREQ(s, "xy");
  zoStringCopy(&s, s);  // copying a string onto itself keeps its text
  EXPECT_STREQ(s, "xy");
  zoFreeString(&s);
}

TEST(StringMemory, DataDupAndCat) {
  EXPECT_EQ(zoDataDup("\0ab", 3), nullptr);
  zoString block = zoDataDup("a\0b", 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "a\0b\0", 4), 0);
  zoDataCat(&block, 3, "cd", 2);
  EXPECT_EQ(std::memcmp(block, "a\0bcd\0", 6), 0);
  zoFreeString(&block);
  zoString fresh = nullptr;
  zoDataCat(&fresh, 0, "xy", 2);
  EXPECT_STREQ(fresh, "xy");
  zoFreeString(&fresh);
  zoString padded = nullptr;
  zoDataCat(&padded, 2, "z", 1);  // data lands at the old length
  EXPECT_EQ(std::memcmp(padded, "\0\0z\0", 4), 0);
  zoFreeString(&padded);
}

}  // namespace
