// Helpers for profile tests: fixtures, entries made as callers make them,
// and the scratch directory and file helpers every test family shares.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <string>

#include "../support/files.h"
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

#ifndef _WIN32
// The raw wait status of a child process.
inline int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}
#endif

}  // namespace profile_test
