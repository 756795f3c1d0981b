// The profile index's hash key is drawn anew by every process, so what one
// process's hashes are tells nothing about another's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "profile/index.h"

namespace {

// Run as a child: prints the hash of one name and ends.
TEST(ProfileHashKey, PrintForParent) {
  if (std::getenv("ZUDIRI_PRINT_NAME_HASH") == nullptr) GTEST_SKIP() << "run by the test below";
  std::printf("hash=%llu\n",
              static_cast<unsigned long long>(zudiri::profile::name_hash("timeout")));
  std::fflush(stdout);
  std::_Exit(0);
}

std::string hash_in_new_process() {
  char self[PATH_MAX] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  std::string command = "ZUDIRI_PRINT_NAME_HASH=1 '" + std::string(self) +
                        "' --gtest_filter=ProfileHashKey.PrintForParent";
  FILE *child = ::popen(command.c_str(), "r");
  if (child == nullptr) return {};
  std::string answer;
  char line[256];
  while (std::fgets(line, sizeof line, child) != nullptr)
    if (std::string(line).rfind("hash=", 0) == 0) answer = line;
  ::pclose(child);
  return answer;
}

TEST(ProfileHashKey, DiffersBetweenProcesses) {
  std::set<std::string> seen;
  seen.insert("hash=" + std::to_string(zudiri::profile::name_hash("timeout")) + "\n");
  for (int i = 0; i < 3; ++i) {
    std::string hash = hash_in_new_process();
    ASSERT_FALSE(hash.empty());
    seen.insert(hash);
  }
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
