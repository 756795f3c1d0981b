#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#include <winsock2.h>  // brings <windows.h> too, in the order they need
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

using zudiri_test::ScratchDir;

int own_pid() {
#ifdef _WIN32
  return ::_getpid();
#else
  return ::getpid();
#endif
}

// The separator the library joins a directory and a name with.
#ifdef _WIN32
const std::string kJoin = "\\\\";  // a backslash, as a pattern
#else
const std::string kJoin = "/";
#endif

using zudiri_test::ScopedEnv;

// The runtime generator the padding digits come from, written out here so
// the expected digits do not depend on the library's own code.
uint32_t classic_rand_first(uint32_t seed) { return ((seed * 214013u + 2531011u) >> 16) & 0x7fff; }

#ifdef _WIN32
// Loading the DLL starts the sockets layer; this program links the library
// itself and starts it the same way.
[[maybe_unused]] const int32_t kSocketsStarted = zoInitWinSock();
#endif

// Matches a whole text against an extended regular expression (GoogleTest's
// own regular expressions are a small subset on Windows).
MATCHER_P(FullyMatches, pattern, "") {
  return std::regex_match(std::string(arg), std::regex(std::string(pattern)));
}

std::string host_hex() {
  char name[256] = {};
#ifdef _WIN32
  // The resolver the library asks there.
  gethostname(name, sizeof name - 1);
  hostent *host = gethostbyname(name);
  if (host == nullptr || host->h_addrtype != AF_INET) return "00000000";
  unsigned char b[4];
  std::memcpy(b, host->h_addr_list[0], 4);
#else
  gethostname(name, sizeof name - 1);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return "00000000";
  unsigned char b[4];
  std::memcpy(b, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, 4);
  freeaddrinfo(found);
#endif
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", b[3], b[2], b[1], b[0]);
  return text;
}

// Runs `body` until it completes within one wall-clock second, so that the
// counter is the only thing that changes between identifiers.
template <typename Body>
void within_one_second(Body body) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::time_t before = std::time(nullptr);
    body();
    if (std::time(nullptr) == before) return;
  }
  FAIL() << "could not stay within one second";
}

TEST(MakeUuid, GeneratorMatchesTheClassicRuntime) {
  // srand(1); rand() gives 41 in the runtime this generator comes from.
  EXPECT_EQ(classic_rand_first(1), 41u);
}

TEST(MakeUuid, FieldsAndPaddingDigits) {
  char id[25];
  std::time_t before = std::time(nullptr);
  ASSERT_EQ(zoMakeUuid(id, 24), id);
  std::time_t after = std::time(nullptr);
  ASSERT_EQ(std::strlen(id), 24u);

  char pid_hex[16];
  int pid_len = std::snprintf(pid_hex, sizeof pid_hex, "%04x", static_cast<unsigned>(own_pid()));
  std::string text(id);
  // The host's address where its name resolves to one that tells it from
  // other machines; never a loopback one, which every machine shares.
  const std::string resolved = host_hex();
  if (resolved.substr(6) != "7f")
    EXPECT_EQ(text.substr(8, 8), resolved);
  else
    EXPECT_NE(text.substr(14, 2), "7f") << id;
  // The process field is as wide as the process id; its value is the id's
  // with a per-process random value folded in.
  EXPECT_THAT(text.substr(16, std::min(pid_len, 8)), FullyMatches("[0-9a-f]+"));

  uint32_t stamp = static_cast<uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
  EXPECT_GE(stamp, static_cast<uint32_t>(before));
  if (pid_len == 4) {
    // The padding follows the counter, which the next call raises by one.
    auto padding = [](uint32_t counter) {
      std::string digits;
      for (uint32_t p = 20; p < 24; ++p)
        digits += static_cast<char>('0' + classic_rand_first((p + 1) * counter * 24) % 9);
      return digits;
    };
    char next[25];
    zoMakeUuid(next, 24);
    bool found = false;
    for (uint32_t counter = 0; counter < 1000 && !found; ++counter)
      found = padding(counter) == text.substr(20) &&
              padding((counter + 1) % 1000) == std::string(next).substr(20);
    EXPECT_TRUE(found) << id << " then " << next;
  }
  (void)after;
}

TEST(MakeUuid, LengthCutsOrPads) {
  char id[64];
  zoMakeUuid(id, 20);
  EXPECT_EQ(std::strlen(id), 20u);
  EXPECT_THAT(id, FullyMatches("[0-9a-f]{20}"));
  zoMakeUuid(id, 10);
  EXPECT_EQ(std::strlen(id), 10u);
  zoMakeUuid(id, 0);
  EXPECT_STREQ(id, "");
  zoMakeUuid(id, 40);
  EXPECT_THAT(id, FullyMatches("[0-9a-f]{24}[0-8]{16}|[0-9a-f]{25,}[0-8]*"));
  EXPECT_EQ(std::strlen(id), 40u);
}

TEST(MakeUuid, TheCounterWrapsButTheIdentifierNeverRepeats) {
  within_one_second([] {
    std::vector<std::string> ids;
    char id[25];
    for (int i = 0; i < 1001; ++i) ids.emplace_back(zoMakeUuid(id, 24));
    std::set<std::string> all(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 1001u);
    // The padding runs with the counter, modulo 1000.
    EXPECT_EQ(ids[1000].substr(20), ids[0].substr(20));
    EXPECT_NE(ids[1000].substr(0, 8), ids[0].substr(0, 8));
  });
}

// Many threads, many calls, no second to stay in: no identifier twice, and
// each thread's first fields rise.
TEST(MakeUuid, NeverRepeatsAcrossThreads) {
  constexpr int kThreads = 8, kEach = 10000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      made[t].reserve(kEach);
      char id[25];
      for (int i = 0; i < kEach; ++i) made[t].emplace_back(zoMakeUuid(id, 24));
    });
  }
  for (auto &th : threads) th.join();
  std::set<std::string> all;
  for (auto &v : made) {
    for (size_t i = 1; i < v.size(); ++i)
      ASSERT_LT(std::stoul(v[i - 1].substr(0, 8), nullptr, 16),
                std::stoul(v[i].substr(0, 8), nullptr, 16));
    all.insert(v.begin(), v.end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(MakeUuid, ThreadsNeverDrawTheSameCounter) {
  within_one_second([] {
    constexpr int kThreads = 8, kEach = 120;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&made, t] {
        char id[21];
        for (int i = 0; i < kEach; ++i) made[t].emplace_back(zoMakeUuid(id, 20));
      });
    }
    for (auto &th : threads) th.join();
    std::set<std::string> all;
    for (auto &v : made) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  });
}

TEST(CurrentTime, FormatsLocalTime) {
  char buffer[28];
  EXPECT_EQ(zoGetCurrentTime(buffer, "%Y/%m/%d %H:%M:%S"), buffer);
  EXPECT_THAT(buffer, FullyMatches("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  // A result beyond the 28-byte buffer is refused, not overrun.
  char big[64];
  std::memset(big, 'x', sizeof big);
  zoGetCurrentTime(big, "%Y/%m/%d %H:%M:%S %Y/%m/%d %H:%M:%S");
  EXPECT_STREQ(big, "");
  EXPECT_EQ(big[28], 'x');
}

// (The temporary folder itself: tests/unix and tests/win32.)
TEST(TempName, GivenFolderAndExtension) {
  char out[400];
  zoGetTempName("/data", "log", out);
  EXPECT_THAT(out, FullyMatches("/data" + kJoin + "[0-9a-f]{20}[0-9a-f0-8]{4}\\.log"));
  zoGetTempName("/data/", "log", out);
  EXPECT_THAT(out, FullyMatches("/data/[0-9a-f]{24}\\.log"));
  EXPECT_FALSE(fs::exists(out));
}

TEST(TempName, DirectoryBeyondTheBufferIsRefused) {
  char out[600];
  // The directory, "/", 24 characters, "." and "x" stay below 260 bytes.
  std::string dir(232, 'd');
  EXPECT_NE(zoGetTempName(dir.c_str(), "x", out), nullptr);
  dir.push_back('d');
  EXPECT_EQ(zoGetTempName(dir.c_str(), "x", out), nullptr);
}

TEST(TempName, NamesNeverRepeat) {
  std::set<std::string> names;
  char out[300];
  for (int i = 0; i < 5000; ++i) names.insert(zoGetTempName("/data", nullptr, out));
  EXPECT_EQ(names.size(), 5000u);
}

// A name of 260 bytes or more is no path: refused, never written out.
TEST(TempName, NamesOfAPathsLengthOrMoreAreRefused) {
  struct Case {
    size_t dir, ext;
    bool fits;
  };
  // "/" + 24 + "." = 26 bytes besides the directory and the extension.
  for (Case c : {Case{100, 133, true}, Case{100, 134, false}, Case{1, 300, false},
                 Case{230, 3, true}, Case{230, 4, false}}) {
    std::string dir(c.dir, 'd');
    std::string ext(c.ext, 'e');
    char out[300];  // a caller's buffer sized for a path, as most are
    errno = 0;
    char *got = zoGetTempName(dir.c_str(), ext.c_str(), out);
    if (c.fits) {
      EXPECT_EQ(got, out) << c.dir << "+" << c.ext;
      EXPECT_EQ(std::strlen(out), c.dir + 26 + c.ext);
    } else {
      EXPECT_EQ(got, nullptr) << c.dir << "+" << c.ext;
      EXPECT_EQ(errno, ENAMETOOLONG);
      EXPECT_STREQ(out, "");
    }
  }
}

TEST(IPAddress, DottedQuadOfTheHost) {
  char out[32];
  std::memset(out, 'z', sizeof out);
  std::string hex = host_hex();
  if (hex == "00000000") {
    EXPECT_EQ(zoGetIPAddress(out, sizeof out), -1);
    return;
  }
  ASSERT_EQ(zoGetIPAddress(out, 16), 0);
  unsigned v = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
  char expected[16];
  std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", v & 255, (v >> 8) & 255, (v >> 16) & 255,
                v >> 24);
  EXPECT_STREQ(out, expected);
  EXPECT_EQ(out[16], 'z');  // nothing written past the length
}

// The address comes whole with its terminator, the rest of the length
// filled with NUL bytes, or the call fails and writes nothing: never a cut
// or unterminated text passed off as the address.
struct AddressLengthCase {
  const char *name;
  int extra;  // bytes beyond the text and its NUL; negative is short
  int32_t result;
};

class IPAddressLength : public testing::TestWithParam<AddressLengthCase> {};

TEST_P(IPAddressLength, WholeAndTerminatedOrRefused) {
  std::string hex = host_hex();
  if (hex == "00000000") GTEST_SKIP() << "the host's name has no IPv4 address";
  unsigned v = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
  std::string expected = std::to_string(v & 255) + "." + std::to_string((v >> 8) & 255) + "." +
                         std::to_string((v >> 16) & 255) + "." + std::to_string(v >> 24);
  const AddressLengthCase &c = GetParam();
  auto length = static_cast<int32_t>(expected.size()) + 1 + c.extra;
  std::string out(32, 'z');
  errno = 0;
  EXPECT_EQ(zoGetIPAddress(out.data(), length), c.result);
  if (c.result == 0) {
    std::string written = expected + std::string(static_cast<size_t>(1 + c.extra), '\0');
    EXPECT_EQ(out.substr(0, written.size()), written);
    EXPECT_EQ(out[written.size()], 'z');
  } else {
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(out, std::string(32, 'z'));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, IPAddressLength,
                         testing::Values(AddressLengthCase{"Spare", 3, 0},
                                         AddressLengthCase{"Exact", 0, 0},
                                         AddressLengthCase{"NoRoomForTheNul", -1, -1},
                                         AddressLengthCase{"ThreeBytes", -5, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IPAddress, LengthOfNothingIsRefused) {
  char out[4] = "zzz";
  for (int32_t length : {0, -1, INT32_MIN}) {
    errno = 0;
    EXPECT_EQ(zoGetIPAddress(out, length), -1) << length;
    EXPECT_EQ(errno, EINVAL) << length;
    EXPECT_STREQ(out, "zzz");
  }
}

TEST(System, ReturnsTheExitStatus) {
  EXPECT_EQ(zoSystem("exit %d", 0), 0);
  EXPECT_EQ(zoSystem("exit %d", 7), 7);
}

TEST(System, CommandBeyondTheBufferIsRefusedNotCut) {
  ScratchDir dir;
  fs::path marker = dir.root() / "ran";
  // A command that makes the marker, then a comment that fills the buffer.
#ifdef _WIN32
  std::string head = "type nul > \"" + marker.string() + "\"", comment = " & rem ";
#else
  std::string head = "touch '" + marker.string() + "'", comment = " #";
#endif
  std::string fitting = head + comment + std::string(1023 - head.size() - comment.size(), 'x');
  ASSERT_EQ(fitting.size(), 1023u);
  EXPECT_EQ(zoSystem("%s", fitting.c_str()), 0);
  EXPECT_TRUE(fs::exists(marker));
  fs::remove(marker);
  std::string longer = fitting + "x";
  EXPECT_EQ(zoSystem("%s", longer.c_str()), -1);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(zoShellExecute("%s", longer.c_str()), -1);
}

TEST(ShellExecute, ProgramThatCannotStartGivesMinusOne) {
  ScratchDir dir;
  EXPECT_EQ(zoShellExecute("no-such-program-zudiri --flag"), -1);
  EXPECT_EQ(zoShellExecute("%s/missing", dir.root().string().c_str()), -1);
  fs::path plain = dir.root() / "plain";
  std::ofstream(plain) << "not a program";
  fs::permissions(plain, fs::perms::owner_all);
  EXPECT_EQ(zoShellExecute("%s", plain.string().c_str()), -1);
  EXPECT_EQ(zoShellExecute("   "), -1);
#ifndef _WIN32  // nothing left for the caller to reap
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
#endif
}

class CurrentDir : public ::testing::Test {
 protected:
  void SetUp() override { start_ = fs::current_path(); }
  void TearDown() override { fs::current_path(start_); }
  fs::path start_;
};

TEST_F(CurrentDir, ChangesFromTheHomeDirectory) {
  ScratchDir home;
  fs::create_directory(home.root() / "logs");
  ScopedEnv env("ZOHOME", home.root().string().c_str());
  EXPECT_EQ(zoSetCurrentDir("logs"), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(home.root() / "logs"));
  // A failed change leaves the process in the home directory.
  EXPECT_EQ(zoSetCurrentDir("missing"), -1);
  EXPECT_EQ(fs::current_path(), fs::canonical(home.root()));
}

TEST_F(CurrentDir, WithoutHomeNothingChanges) {
  ScopedEnv env("ZOHOME", nullptr);
  errno = 0;
  EXPECT_EQ(zoSetCurrentDir("/"), -1);
  EXPECT_EQ(errno, ENOENT);  // a refusal says why
  EXPECT_EQ(fs::current_path(), start_);
  ScratchDir home;
  // From the home's own drive: on Windows the drive of a home is made
  // current before its folder is tried.
  fs::current_path(home.root());
  ScopedEnv missing("ZOHOME", (home.root() / "gone").string().c_str());
  EXPECT_EQ(zoSetCurrentDir("/"), -1);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), home.root()));
}

}  // namespace
