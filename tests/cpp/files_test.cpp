// File operations report as std::filesystem does: an error_code taken from
// errno, or a filesystem_error naming the paths and saying what is wrong;
// never "success" on failure. They take the standard's paths, and where
// they have the standard's names they do what the standard's do.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

using Call = std::function<void(const zudiri_test::ScratchDir &, std::error_code &)>;

// The name skip_existing had before it took the standard's behaviour still
// compiles, with a warning, and still means what it did.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
constexpr zudiri::copy_options kKeepExisting = zudiri::copy_options::keep_existing;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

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
     [](auto &d, auto &ec) { zudiri::copy_file(d / "a", d / "d/f", kKeepExisting, ec); },
     std::errc::file_exists},
    {"skip from nowhere",
     [](auto &d, auto &ec) {
       zudiri::copy_file(d / "missing", d / "a", zudiri::copy_options::skip_existing, ec);
     },
     std::errc::no_such_file_or_directory},
    {"move from nowhere", [](auto &d, auto &ec) { zudiri::move_file(d / "missing", d / "b", ec); },
     std::errc::no_such_file_or_directory},
    {"remove a file as a tree", [](auto &d, auto &ec) { zudiri::remove_all(d / "a", ec); },
     std::errc::not_a_directory},
    {"rename from nowhere", [](auto &d, auto &ec) { zudiri::rename(d / "missing", d / "b", ec); },
     std::errc::no_such_file_or_directory},
    {"rename a directory over a file",
     [](auto &d, auto &ec) { zudiri::rename(d / "d", d / "a", ec); },
#ifdef _WIN32
     std::errc::permission_denied},  // what Windows answers
#else
     std::errc::is_a_directory},
#endif
    {"path with a NUL", [](auto &d, auto &ec) { zudiri::create_directories(d / "x\0y"s, ec); },
     std::errc::invalid_argument},
    {"copy to a path with a NUL",
     [](auto &d, auto &ec) { zudiri::copy_file(d / "a", d / "b\0c"s, ec); },
     std::errc::invalid_argument},
    {"filesystem path with a NUL",
     [](auto &d, auto &ec) { zudiri::remove(fs::path(d / "a\0b"s), ec); },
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
    EXPECT_EQ(zudiri_test::read_file(dir / "a"), "A");  // nothing was touched
    EXPECT_EQ(zudiri_test::read_file(dir / "d/f"), "F");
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

// Where the standard's function of the same name succeeds, so do these,
// and change what the standard's would. Each case runs in a directory
// holding the file "a" ("A") and the directory "d" (which holds "f").
struct StandardCase {
  const char *name;
  std::function<bool(const zudiri_test::ScratchDir &, std::error_code &)> call;
  bool result;
  std::map<std::string, std::string> files;  // name: content, "" for gone
};

const StandardCase kStandardCases[] = {
    {"rename replaces a file",
     [](auto &d, auto &ec) {
       zudiri::rename(d / "a", d / "d/f", ec);
       return true;
     },
     true,
     {{"a", ""}, {"d/f", "A"}}},
    {"rename to a new name",
     [](auto &d, auto &ec) {
       zudiri::rename(d / "a", d / "b", ec);
       return true;
     },
     true,
     {{"a", ""}, {"b", "A"}}},
    {"rename a directory to a new name",
     [](auto &d, auto &ec) {
       zudiri::rename(d / "d", d / "e", ec);
       return true;
     },
     true,
     {{"d/f", ""}, {"e/f", "F"}}},
    {"rename to itself",
     [](auto &d, auto &ec) {
       zudiri::rename(d / "a", d / "a", ec);
       return true;
     },
     true,
     {{"a", "A"}}},
    {"remove_all of nothing",
     [](auto &d, auto &ec) { return zudiri::remove_all(d / "missing", ec); },
     false,
     {{"a", "A"}, {"d/f", "F"}}},
    {"remove_all of a tree",
     [](auto &d, auto &ec) { return zudiri::remove_all(d / "d", ec); },
     true,
     {{"a", "A"}, {"d/f", ""}}},
    {"remove of nothing",
     [](auto &d, auto &ec) { return zudiri::remove(d / "missing", ec); },
     false,
     {{"a", "A"}}},
    {"remove of a file",
     [](auto &d, auto &ec) { return zudiri::remove(d / "a", ec); },
     true,
     {{"a", ""}}},
    {"skip an existing file",
     [](auto &d, auto &ec) {
       return zudiri::copy_file(d / "a", d / "d/f", zudiri::copy_options::skip_existing, ec);
     },
     false,
     {{"a", "A"}, {"d/f", "F"}}},
    {"skip to a new file",
     [](auto &d, auto &ec) {
       return zudiri::copy_file(d / "a", d / "b", zudiri::copy_options::skip_existing, ec);
     },
     true,
     {{"a", "A"}, {"b", "A"}}},
};

TEST(CppFiles, StandardNamesBehaveAsTheStandard) {
  for (const StandardCase &c : kStandardCases) {
    SCOPED_TRACE(c.name);
    zudiri_test::ScratchDir dir;
    dir.write("a", "A");
    dir.write("d/f", "F");
    std::error_code ec = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(c.call(dir, ec), c.result);
    EXPECT_FALSE(ec) << ec.message();
    for (const auto &[name, content] : c.files) {
      EXPECT_EQ(fs::exists(dir / name), !content.empty()) << name;
      EXPECT_EQ(zudiri_test::read_file(dir / name), content) << name;  // "" when gone
    }
  }
}

#ifndef _WIN32
// Across file systems a rename moves the file by copying it, whether or not
// the target exists.
TEST(CppFiles, RenameAcrossFileSystems) {
  zudiri_test::ScratchDir dir;
  struct stat shm, here;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  zudiri_test::ScratchDir other("/dev/shm");
  std::string a = dir.write("a", "A"), b = dir.write("b", "B");
  std::error_code ec;
  zudiri::rename(a, other / "new", ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(zudiri_test::read_file(other / "new"), "A");
  zudiri::rename(b, other / "new", ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(zudiri_test::read_file(other / "new"), "B");
}
#endif

TEST(CppFiles, SuccessClearsTheCode) {
  zudiri_test::ScratchDir dir;
  std::string a = dir.write("a", "A");
  std::error_code ec = std::make_error_code(std::errc::io_error);
  EXPECT_TRUE(zudiri::copy_file(a, dir / "b", ec));
  EXPECT_FALSE(ec);
  EXPECT_EQ(zudiri_test::read_file(dir / "b"), "A");
  dir.write("c", "old");
  EXPECT_TRUE(zudiri::copy_file(a, dir / "c", ec));  // replaced by default
  EXPECT_EQ(zudiri_test::read_file(dir / "c"), "A");
  zudiri::move_file(dir / "b", dir / "m", ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(fs::exists(dir / "b"));
  zudiri::create_directories(dir / "t/u/v", ec);
  EXPECT_FALSE(ec);
  EXPECT_TRUE(fs::is_directory(dir / "t/u/v"));
  zudiri::rename(dir / "m", dir / "t/u/v/m", ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(zudiri_test::read_file(dir / "t/u/v/m"), "A");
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
  std::string file = dir.write("a");
  try {
    zudiri::remove_all(file);
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error &e) {
    EXPECT_EQ(e.code(), std::errc::not_a_directory);
    EXPECT_EQ(e.path1(), file);
    EXPECT_TRUE(e.path2().empty());
  }
  EXPECT_THROW(zudiri::move_file(from, to), fs::filesystem_error);
  EXPECT_THROW(zudiri::rename(from, to), fs::filesystem_error);
  EXPECT_FALSE(zudiri::remove(from));
  EXPECT_FALSE(zudiri::remove_all(from));
  EXPECT_THROW(zudiri::create_directories(dir / "x\0"s), fs::filesystem_error);
  EXPECT_NO_THROW(zudiri::create_directories(dir / "made"));
  EXPECT_TRUE(zudiri::copy_file(file, to));
  EXPECT_FALSE(zudiri::copy_file(file, to, zudiri::copy_options::skip_existing));
}

// EINVAL has several causes: the message names the one it was.
struct Refusal {
  const char *name;
  std::function<void(const zudiri_test::ScratchDir &)> call;
  const char *reason;  // nullptr: none this layer can tell
};

const Refusal kRefusals[] = {
    {"path with a NUL", [](auto &d) { zudiri::create_directories(d / "x\0y"s); },
     "zudiri::create_directories: path holds a NUL byte"},
    {"second path with a NUL", [](auto &d) { zudiri::rename(d / "a", d / "b\0"s); },
     "zudiri::rename: path holds a NUL byte"},
    {"no wait", [](auto &d) { zudiri::rename(d / "a", d / "b", std::chrono::seconds(0)); },
     "zudiri::rename: a wait under one second allows no attempt"},
    {"no wait to remove", [](auto &d) { zudiri::remove(d / "a", std::chrono::seconds(0)); },
     "zudiri::remove: a wait under one second allows no attempt"},
    {"extension with a NUL", [](auto &d) { zudiri::temp_name(d.path(), "t\0"s); },
     "zudiri::temp_name: extension holds a NUL byte"},
    {"move onto itself", [](auto &d) { zudiri::move_file(d / "a", d / "./a"); }, nullptr},
};

TEST(CppFiles, InvalidArgumentsSayWhatIsWrong) {
  for (const Refusal &r : kRefusals) {
    SCOPED_TRACE(r.name);
    zudiri_test::ScratchDir dir;
    dir.write("a", "A");
    try {
      r.call(dir);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error &e) {
      EXPECT_EQ(e.code(), std::errc::invalid_argument);
      std::string what = e.what();
      EXPECT_NE(what.find(r.reason != nullptr ? r.reason : "Invalid argument"), std::string::npos)
          << what;
      if (r.reason == nullptr) {
        EXPECT_EQ(what.find("NUL"), std::string::npos) << what;
      }
    }
    EXPECT_EQ(zudiri_test::read_file(dir / "a"), "A");
  }
}

// Every call that takes a path takes a std::filesystem::path (and a
// directory_entry) as well as text.
TEST(CppFiles, TakesFilesystemPaths) {
  zudiri_test::ScratchDir dir;
  const fs::path root = dir.root();
  std::error_code ec;
  zudiri::create_directories(root / "t" / "u", ec);
  ASSERT_FALSE(ec) << ec.message();
  zudiri::create_directories(root / "v");
  ASSERT_TRUE(fs::is_directory(root / "t" / "u"));
  {
    zudiri::File file = zudiri::open_file(root / "a", "wb");
    ASSERT_TRUE(file);
    file->Puts(file.get(), "A");
  }
  EXPECT_TRUE(zudiri::copy_file(root / "a", root / "t" / "b", ec));
  EXPECT_TRUE(zudiri::copy_file(root / "a", root / "t" / "c"));
  EXPECT_FALSE(
      zudiri::copy_file(root / "a", root / "t" / "c", zudiri::copy_options::skip_existing));
  zudiri::move_file(root / "t" / "b", root / "t" / "u" / "b", ec);
  EXPECT_FALSE(ec) << ec.message();
  zudiri::move_file(root / "t" / "c", root / "v" / "c");
  zudiri::rename(root / "t" / "u" / "b", root / "t" / "u" / "r", ec);
  EXPECT_FALSE(ec) << ec.message();
  zudiri::rename(fs::directory_entry(root / "t" / "u" / "r"), root / "v" / "c");
  EXPECT_EQ(zudiri_test::read_file((root / "v" / "c").string()), "A");
  {
    // Closed before the removal below: Windows keeps an open folder.
    std::string names;
    zudiri::DirStream stream(root / "v");
    while (const ZoDirent *entry = stream.next()) names += std::string(entry->d_name) + ",";
    EXPECT_NE(names.find("c,"), std::string::npos) << names;
  }
  EXPECT_TRUE(zudiri::NamedLock(root / "app.lock").held());
  EXPECT_EQ(zudiri::temp_name(root, "log").rfind(root.string(), 0), 0u);
  EXPECT_TRUE(zudiri::remove(root / "v" / "c", ec));
  EXPECT_FALSE(ec);
  EXPECT_TRUE(zudiri::remove(root / "a"));
  EXPECT_TRUE(zudiri::remove_all(root / "t", ec));
  EXPECT_TRUE(zudiri::remove_all(root / "v"));
  EXPECT_FALSE(fs::exists(root / "t"));
  try {
    zudiri::rename(root / "missing", root / "b");
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error &e) {
    EXPECT_EQ(e.path1(), root / "missing");
    EXPECT_EQ(e.path2(), root / "b");
  }
}

// A directory the name cannot hold is refused, not read through NULL, and
// the same way whatever the arguments' types.
struct TempCall {
  const char *name;
  std::function<std::string(const std::string &directory)> throwing;
  std::function<std::string(const std::string &directory, std::error_code &)> with_code;
};

const TempCall kTempCalls[] = {
    {"std::string", [](const std::string &d) { return zudiri::temp_name(d, "log"); },
     [](const std::string &d, std::error_code &ec) { return zudiri::temp_name(d, "log", ec); }},
    {"const char *", [](const std::string &d) { return zudiri::temp_name(d.c_str(), nullptr); },
     [](const std::string &d, std::error_code &ec) {
       return zudiri::temp_name(d.c_str(), nullptr, ec);
     }},
    {"std::filesystem::path", [](const std::string &d) { return zudiri::temp_name(fs::path(d)); },
     [](const std::string &d, std::error_code &ec) {
       return zudiri::temp_name(fs::path(d), std::string_view(), ec);
     }},
    {"std::string_view",
     [](const std::string &d) { return zudiri::temp_name(std::string_view(d), "log"); },
     [](const std::string &d, std::error_code &ec) {
       return zudiri::temp_name(std::string_view(d), "log", ec);
     }},
};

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
  const std::string deep = "/" + std::string(300, 'd');
  for (const TempCall &call : kTempCalls) {
    SCOPED_TRACE(call.name);
    std::error_code ec;
    EXPECT_EQ(call.with_code("/x", ec).rfind(folder, 0), 0u);
    EXPECT_FALSE(ec);
    EXPECT_EQ(call.throwing("/x").rfind(folder, 0), 0u);
    EXPECT_EQ(call.with_code(deep, ec), "");
    EXPECT_EQ(ec, std::errc::filename_too_long);
    try {
      call.throwing(deep);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error &e) {
      EXPECT_EQ(e.code(), std::errc::filename_too_long);
      EXPECT_EQ(e.path1(), deep);
    }
  }
  // A string literal is text like any other.
  EXPECT_THROW(zudiri::temp_name("/dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
                                 "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
                                 "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
                                 "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",
                                 "log"),
               fs::filesystem_error);
}

}  // namespace
