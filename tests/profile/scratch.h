// Helpers for profile tests: a fresh temporary directory per test and
// whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace profile_test {

inline std::string fixture(const std::string &name) {
  return std::string(ZUDIRI_TEST_DATA) + "/profile/" + name;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A directory of its own for one test, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zoprof-XXXXXX").string();
    char *made = ::mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string copy(const std::string &fixture_name, const std::string &as) const {
    std::string target = path(as);
    write_file(target, read_file(fixture(fixture_name)));
    return target;
  }
  // Names in the directory, for spotting left-over work files.
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace profile_test
