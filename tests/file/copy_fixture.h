// The copy tests' common ground: a scratch directory, files made in it,
// and what it holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "../support/scratch_dir.h"

namespace copy_test {

namespace fs = std::filesystem;

class CopyFileFixture : public ::testing::Test {
 protected:
  std::string path(const std::string &name) const { return scratch_ / name; }

  std::string make(const std::string &name, const std::string &content) const {
    return scratch_.write(name, content);
  }

  static std::string slurp(const std::string &file) { return zudiri_test::slurp(file); }

  // The names in the directory: a copy leaves no work file behind.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator(dir_))
      found.insert(entry.path().filename().string());
    return found;
  }

  static std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return data;
  }

  zudiri_test::ScratchDir scratch_;
  fs::path dir_{scratch_.path()};
};

}  // namespace copy_test
