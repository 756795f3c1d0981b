// The copy tests' common ground: the scratch-directory fixture, and bytes
// whose every block differs, so a misplaced block shows.
#pragma once

#include <string>

#include "../support/scratch_test.h"

namespace copy_test {

class CopyFileFixture : public zudiri_test::ScratchTest {
 protected:
  static std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return data;
  }
};

}  // namespace copy_test
