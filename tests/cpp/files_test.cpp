// File operations report as std::filesystem does: an error_code taken from
// errno, or a filesystem_error naming the paths; never "success" on failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

using Call = std::function<void(const zudiri_test::ScratchDir &, std::error_code &)>;

struct Failure {
  const char *name;
  Call call;
  std::errc expected;
};

// Each case runs in a directory holding the file "a" ("A") and the
// directory "d" (which holds "f").
const Failure kFailures[] = {
    {"copy from nowhere", [](auto &d, auto &ec) { zudiri::copy_file(d / "missing", d / "b", ec); },
     std::errc::no_such_file_or_directory},
    {"copy over a kept file",
     [](auto &d, auto &ec) {
       zudiri::copy_file(d / "a", d / "d/f", zudiri::copy_options::keep_existing, ec);
     },
     std::errc::file_exists},
    {"move from nowhere", [](auto &d, auto &ec) { zudiri::move_file(d / "missing", d / "b", ec); },
     std::errc::no_such_file_or_directory},
    {"remove a missing tree", [](auto &d, auto &ec) { zudiri::remove_all(d / "missing", ec); },
     std::errc::no_such_file_or_directory},
    {"remove a file as a tree", [](auto &d, auto &ec) { zudiri::remove_all(d / "a", ec); },
     std::errc::not_a_directory},
    {"rename from nowhere", [](auto &d, auto &ec) { zudiri::rename(d / "missing", d / "b", ec); },
     std::errc::no_such_file_or_directory},
    {"remove a missing file", [](auto &d, auto &ec) { zudiri::remove(d / "missing", ec); },
     std::errc::no_such_file_or_directory},
    {"path with a NUL", [](auto &d, auto &ec) { zudiri::create_directories(d / "x\0y"s, ec); },
     std::errc::invalid_argument},
    {"copy to a path with a NUL",
     [](auto &d, auto &ec) { zudiri::copy_file(d / "a", d / "b\0c"s, ec); },
     std::errc::invalid_argument},
};

TEST(CppFiles, FailuresCarryTheReason) {
  for (const Failure &f : kFailures) {
    SCOPED_TRACE(f.name);
    zudiri_test::ScratchDir dir;
    dir.write("a", "A");
    dir.write("d/f", "F");
    std::error_code ec;
    f.call(dir, ec);
    EXPECT_EQ(ec, f.expected) << ec.message();
    EXPECT_EQ(zudiri_test::slurp(dir / "a"), "A");  // nothing was touched
    EXPECT_EQ(zudiri_test::slurp(dir / "d/f"), "F");
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_FALSE(fs::exists(dir / "x"));
  }
}

TEST(CppFiles, FailureIsNeverSuccessEvenWithoutErrno) {
  zudiri_test::ScratchDir dir;
  std::string from = dir.write("a");
  std::error_code ec;
  zudiri::rename(from, dir / "b", ec, std::chrono::seconds(0));  // refused without a try
  EXPECT_TRUE(ec);
  EXPECT_NE(ec, std::error_code());
  zudiri::create_directories(dir / "a/below", ec);  // "a" is a file
  EXPECT_TRUE(ec);
  EXPECT_TRUE(fs::is_regular_file(from));
}

TEST(CppFiles, RenameDoesNotReplaceAfterWaiting) {
  zudiri_test::ScratchDir dir;
  std::string from = dir.write("a", "A");
  std::string to = dir.write("b", "B");
  std::error_code ec;
  zudiri::rename(from, to, ec);
  EXPECT_TRUE(ec);
  EXPECT_EQ(zudiri_test::slurp(to), "B");
  EXPECT_EQ(zudiri_test::slurp(from), "A");
}

TEST(CppFiles, SuccessClearsTheCode) {
  zudiri_test::ScratchDir dir;
  std::string a = dir.write("a", "A");
  std::error_code ec = std::make_error_code(std::errc::io_error);
  EXPECT_TRUE(zudiri::copy_file(a, dir / "b", ec));
  EXPECT_FALSE(ec);
  EXPECT_EQ(zudiri_test::slurp(dir / "b"), "A");
  dir.write("c", "old");
  EXPECT_TRUE(zudiri::copy_file(a, dir / "c", ec));  // replaced by default
  EXPECT_EQ(zudiri_test::slurp(dir / "c"), "A");
  zudiri::move_file(dir / "b", dir / "m", ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(fs::exists(dir / "b"));
  zudiri::create_directories(dir / "t/u/v", ec);
  EXPECT_FALSE(ec);
  EXPECT_TRUE(fs::is_directory(dir / "t/u/v"));
  zudiri::rename(dir / "m", dir / "t/u/v/m", ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(zudiri_test::slurp(dir / "t/u/v/m"), "A");
  zudiri::remove(dir / "c", ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(fs::exists(dir / "c"));
  zudiri::remove_all(dir / "t", ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(fs::exists(dir / "t"));
}

TEST(CppFiles, ThrowingOverloadsNameThePaths) {
  zudiri_test::ScratchDir dir;
  std::string from = dir / "missing";
  std::string to = dir / "b";
  try {
    zudiri::copy_file(from, to);
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error &e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(e.path1(), from);
    EXPECT_EQ(e.path2(), to);
  }
  try {
    zudiri::remove_all(from);
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error &e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(e.path1(), from);
    EXPECT_TRUE(e.path2().empty());
  }
  EXPECT_THROW(zudiri::move_file(from, to), fs::filesystem_error);
  EXPECT_THROW(zudiri::rename(from, to), fs::filesystem_error);
  EXPECT_THROW(zudiri::remove(from), fs::filesystem_error);
  EXPECT_THROW(zudiri::create_directories(dir / "x\0"s), fs::filesystem_error);
  EXPECT_NO_THROW(zudiri::create_directories(dir / "made"));
  EXPECT_TRUE(zudiri::copy_file(dir.write("a"), to));
}

TEST(CppFiles, TempNamesAndTheirLimit) {
  std::string name = zudiri::temp_name("/x", "log");
#ifdef _WIN32
  const char *folder = "/x\\";  // the library joins with the system's separator
#else
  const char *folder = "/x/";
#endif
  EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
  EXPECT_EQ(name.size(), 3u + 24 + 4);
  EXPECT_EQ(zudiri::temp_name("/x").substr(27), ".tmp");
  EXPECT_FALSE(zudiri::temp_name().empty());
  // A directory the name cannot hold is refused, not read through NULL.
  std::string deep = "/" + std::string(300, 'd');
  std::error_code ec;
  EXPECT_EQ(zudiri::temp_name(deep, "log", ec), "");
  EXPECT_TRUE(ec);
  EXPECT_THROW(zudiri::temp_name(deep), fs::filesystem_error);
  errno = 0;
  EXPECT_EQ(zudiri::temp_name(deep.c_str(), nullptr), "");  // the C-style overload
  EXPECT_NE(errno, 0);
}

}  // namespace
