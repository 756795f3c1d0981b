// Helpers for profile tests: a fresh temporary directory per test and
// whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace profile_test {

// The line end of a file the library makes: the platform's own.
#ifdef _WIN32
inline const std::string kEol = "\r\n";
#else
inline const std::string kEol = "\n";
#endif

// An entry made as a caller makes one for the list slots, and its release.
inline ZoProfileEntry *new_entry(const char *key, const char *value) {
  auto *entry = static_cast<ZoProfileEntry *>(std::calloc(1, sizeof(ZoProfileEntry)));
  entry->key = zoStringDup(key);
  entry->value = zoStringDup(value);
  return entry;
}

inline void free_entry(void *element) {
  auto *entry = static_cast<ZoProfileEntry *>(element);
  zoFreeString(&entry->key);
  zoFreeString(&entry->value);
  std::free(entry);
}

inline std::string fixture(const std::string &name) {
  return std::string(ZUDIRI_TEST_DATA) + "/profile/" + name;
}

inline std::string read_file(const std::string &path) { return zudiri_test::slurp(path); }

inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

#ifndef _WIN32
// The raw wait status of a child process.
inline int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}
#endif

// A directory of its own for one test, removed with everything in it.
class Scratch {
 public:
  std::string path(const std::string &name) const { return dir_ / name; }
  std::string copy(const std::string &fixture_name, const std::string &as) const {
    std::string target = path(as);
    write_file(target, read_file(fixture(fixture_name)));
    return target;
  }
  // Names in the directory, for spotting left-over work files.
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(dir_.path())) ++n;
    return n;
  }
  const std::string &dir() const { return dir_.path(); }

 private:
  zudiri_test::ScratchDir dir_;
};

}  // namespace profile_test
