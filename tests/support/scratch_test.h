// The fixture of tests that work in a scratch directory of their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "scratch_dir.h"

namespace zudiri_test {

class ScratchTest : public ::testing::Test {
 protected:
  std::string path(const std::string &name) const { return scratch_ / name; }
  std::string make(const std::string &name, const std::string &content) const {
    return scratch_.write(name, content);
  }
  // The names in the directory: a call that failed leaves no work file.
  std::set<std::string> names() const { return scratch_.names(); }

  ScratchDir scratch_;
};

// For tests that change the current directory: the old one comes back
// afterwards, before the scratch directory goes.
class ChangeDirTest : public ScratchTest {
 protected:
  void SetUp() override { old_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace zudiri_test
