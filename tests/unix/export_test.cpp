// The Linux shared library exports exactly the functions its header declares:
// nothing more (no C++ symbols, no POSIX names that would replace the C
// library's), nothing less.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "../support/files.h"
#include "zudiri.h"

namespace {

std::set<std::string> exported_functions() {
  std::set<std::string> names;
  std::string command = std::string("nm -D --defined-only ") + ZUDIRI_SHARED_LIBRARY;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    fields >> address >> kind >> name;
    if (name.empty()) continue;
    auto at = name.find('@');  // strip a version suffix
    if (at != std::string::npos) name.resize(at);
    if (kind == "A" && name.rfind("ZUDIRI_", 0) == 0) continue;  // the version node
    names.insert(name);
  }
  pclose(pipe);
  return names;
}

std::set<std::string> declared_functions() {
  std::string header = zudiri_test::read_file(ZUDIRI_PUBLIC_HEADER);
  std::set<std::string> names;
  std::regex declaration(R"(ZO_API[^;(]*?\b(zo[A-Za-z0-9_]+)\s*\()");
  for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

TEST(Exports, ExactlyTheDeclaredFunctions) {
  auto exported = exported_functions();
  auto declared = declared_functions();
  ASSERT_FALSE(exported.empty()) << "could not read " << ZUDIRI_SHARED_LIBRARY;
  ASSERT_FALSE(declared.empty());
  for (const auto &name : exported)
    EXPECT_TRUE(declared.count(name)) << "exported but not declared: " << name;
  for (const auto &name : declared)
    EXPECT_TRUE(exported.count(name)) << "declared but not exported: " << name;
}

}  // namespace
