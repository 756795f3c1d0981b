/*
 * Checks the calls that make, copy, append to, resize and release string blocks, with NULL, empty
 * and out-of-range inputs among the normal ones. Each test owns the blocks it gets and hands them
 * back through zoFreeString, which takes the variable's address and leaves it NULL, so a second
 * release of the same variable does nothing. The expectations also fix the result conventions: an
 * empty result is often no block at all, and a refused request returns NULL.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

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
  // zoIsEmptyString answers 0 for both NULL and "" and -1 for any text, so here a nonzero result
  // means "has text".
  EXPECT_EQ(zoIsEmptyString(nullptr), 0);
  EXPECT_EQ(zoIsEmptyString(""), 0);
  EXPECT_EQ(zoIsEmptyString("a"), -1);
  EXPECT_EQ(zoStringLen(nullptr), 0);
  EXPECT_EQ(zoStringLen("abc"), 3);
  // Only NULL takes the fallback; an empty string is returned as the very pointer passed, not
  // replaced by "x".
  EXPECT_STREQ(zoSafeString(nullptr, "x"), "x");
  const char *empty = "";
  EXPECT_EQ(zoSafeString(empty, "x"), empty);
}

TEST(StringMemory, DupAndCopy) {
  // An empty or NULL source gives no block at all, and copying "" into a variable releases it and
  // leaves NULL, so NULL stands for the empty text.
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
  // A block whose first byte is NUL is refused, but NULs further in are kept, and one NUL is added
  // after the given length: "a\0b" with 3 becomes the four bytes a, NUL, b, NUL.
  EXPECT_EQ(zoDataDup("\0ab", 3), nullptr);
  zoString block = zoDataDup("a\0b", 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "a\0b\0", 4), 0);
  // The second argument is the block's current length, where the new bytes go: 3 old bytes plus 2
  // new plus a NUL, compared as six bytes.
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

struct DataDupCase {
  const char *data;
  uint32_t length;
  std::string expected;  // the block without its extra NUL; "-" for NULL
};

class DataDup : public testing::TestWithParam<DataDupCase> {};

TEST_P(DataDup, CopiesTheBytesAndAddsANul) {
  const auto &c = GetParam();
  zoString block = zoDataDup(c.data, c.length);
  if (c.expected == "-") {
    EXPECT_EQ(block, nullptr);
    return;
  }
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, c.length), c.expected);
  EXPECT_EQ(block[c.length], '\0');
  zoFreeString(&block);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataDup,
                         testing::Values(DataDupCase{"abc", 3, "abc"}, DataDupCase{"abc", 2, "ab"},
                                         DataDupCase{"a\0b", 3, std::string("a\0b", 3)},
                                         DataDupCase{"\0ab", 3, "-"}, DataDupCase{"abc", 0, "-"},
                                         DataDupCase{nullptr, 3, "-"}));

TEST(StringMemory, ReAllocKeepsTheText) {
  zoString s = zoStringDup("abc");
  ASSERT_NE(zoReAllocString(&s, 10), nullptr);
  EXPECT_STREQ(s, "abc");
  std::strcpy(s, "0123456789");
  // After shrinking to 2 only the two kept bytes are compared, since the test does not rely on
  // anything at index 2.
  ASSERT_NE(zoReAllocString(&s, 2), nullptr);
  EXPECT_EQ(std::string(s, 2), "01");
  zoFreeString(&s);
  ASSERT_NE(zoReAllocString(&s, 4), nullptr);  // NULL gets a fresh block
  zoFreeString(&s);
}

TEST(StringMemory, MissingAddressesAreRefused) {
  EXPECT_EQ(zoReAllocString(nullptr, 4), nullptr);
  EXPECT_EQ(zoStringCopy(nullptr, "a"), nullptr);
  EXPECT_EQ(zoDataCat(nullptr, 0, "a", 1), nullptr);
  zoFreeString(nullptr);
}

TEST(StringMemory, DataCatIgnoresNegativeLengths) {
  zoString block = nullptr;
  // A negative old length counts as zero, and a negative data length or NULL data leaves the block
  // as it was.
  zoDataCat(&block, -3, "ab", 2);
  EXPECT_STREQ(block, "ab");
  zoDataCat(&block, 2, "cd", -1);
  EXPECT_STREQ(block, "ab");
  zoDataCat(&block, 2, nullptr, 5);
  EXPECT_STREQ(block, "ab");
  zoFreeString(&block);
}

// On a 32-bit build a length of 2^32 - 1 plus its NUL wraps round to no
// bytes at all: the block is refused instead of handed out too small.
TEST(StringMemory, LengthsBeyondTheAddressSpaceAreRefused) {
  // With a 64-bit size_t, UINT32_MAX plus the NUL cannot wrap, so the case only means something on
  // a 32-bit build.
  if (sizeof(size_t) > sizeof(uint32_t)) GTEST_SKIP() << "a 64-bit size holds every length";
  const char data[] = "abc";
  EXPECT_EQ(zoNewString(UINT32_MAX), nullptr);
  EXPECT_EQ(zoDataDup(data, UINT32_MAX), nullptr);
  zoString s = zoStringDup("kept until the resize fails");
  // A failed resize releases the old block and sets the variable to NULL, so the caller must not
  // go on using the pointer it held.
  EXPECT_EQ(zoReAllocString(&s, UINT32_MAX), nullptr);
  EXPECT_EQ(s, nullptr);
}

}  // namespace
