// The runtime's own printf language on Windows: msvcrt's %I64d, %S and %C
// size and format as the runtime does, never cut and never misread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "zudiri.h"

namespace {

std::string formatted(const char *format, ...) {
  zoString text = nullptr;
  va_list args;
  va_start(args, format);
  std::string result = zoFormatStringEx(&text, format, args);
  va_end(args);
  zoFreeString(&text);
  return result;
}

TEST(WindowsFormat, RuntimeConversionsKeepTheArgumentsInStep) {
  int64_t big = int64_t{1} << 40;
  EXPECT_EQ(formatted("%I64d|%s", big, "after"), "1099511627776|after");
  EXPECT_EQ(formatted("%I64x|%d", big, 7), "10000000000|7");
  EXPECT_EQ(formatted("%S|%s", L"wide", "narrow"), "wide|narrow");
  EXPECT_EQ(formatted("%C|%d", static_cast<wint_t>(L'w'), 5), "w|5");
  // %I is as wide as a pointer: 8 bytes in the 64-bit DLL, 4 in the 32-bit.
  EXPECT_EQ(formatted("%Iu|%s", SIZE_MAX, "after"), std::to_string(SIZE_MAX) + "|after");
  std::string long_text(5000, 'x');
  EXPECT_EQ(formatted("%I64d%S%s", big, L"w", long_text.c_str()), "1099511627776w" + long_text);
}

}  // namespace
