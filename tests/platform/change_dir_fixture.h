// A scratch directory for tests that change the current directory, and the
// old current directory back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/scratch_dir.h"

namespace platform_test {

class ChangeDirFixture : public ::testing::Test {
 protected:
  void SetUp() override { old_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(old_); }
  std::filesystem::path old_;
  zudiri_test::ScratchDir dir_;
};

}  // namespace platform_test
