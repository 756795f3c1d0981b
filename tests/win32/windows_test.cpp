// Behaviour that only the Windows build has: files another process holds
// open, named locks between processes, kill through the stop event or
// TerminateProcess, drive letters, and the temporary folder.
#include <direct.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

using zudiri_test::ScratchDir;
using zudiri_test::seconds_since;

// A helper process (child.exe) whose "ready" line has been read. Its
// standard input stays open until release(): the hold and lock modes keep
// what they hold until then.
class Helper {
 public:
  explicit Helper(const std::string &arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr, input = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return;
    if (!CreatePipe(&input, &release_, &inherit, 0)) {
      CloseHandle(read_end);
      CloseHandle(write_end);
      return;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(release_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = std::string("\"") + ZUDIRI_CHILD_PROGRAM + "\" " + arguments;
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_) != 0;
    CloseHandle(write_end);
    CloseHandle(input);
    if (started_) {
      char text[16] = {};
      DWORD got = 0;
      ReadFile(read_end, text, sizeof text - 1, &got, nullptr);
      ready_ = std::strncmp(text, "ready", 5) == 0;
    }
    CloseHandle(read_end);
  }
  ~Helper() {
    release();
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0)
      TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Helper(const Helper &) = delete;
  Helper &operator=(const Helper &) = delete;

  bool ready() const { return ready_; }
  // Ends the helper's standard input, and so its hold.
  void release() {
    if (release_ != nullptr) CloseHandle(release_);
    release_ = nullptr;
  }
  int32_t pid() const { return static_cast<int32_t>(process_.dwProcessId); }
  // The exit code, or -1 while it runs after `milliseconds`.
  long exit_code(DWORD milliseconds) const {
    if (WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION process_{};
  HANDLE release_ = nullptr;
  bool started_ = false;
  bool ready_ = false;
};

// Lets the helper go half a second from now, while the caller's operation
// waits for it.
std::thread release_later(Helper &helper) {
  return std::thread([&helper] {
    Sleep(500);
    helper.release();
  });
}

// A file that another process holds open without delete or write sharing
// is busy: removal, renaming and opening it for writing retry until it is
// closed, instead of giving up at once as on a refusal.
TEST(WindowsFiles, RemoveRenameAndOpenWaitForAFileAnotherProcessHolds) {
  ScratchDir dir;
  struct Case {
    const char *name;
    int32_t (*operation)(const std::string &path, const ScratchDir &dir);
    bool takes_the_name;  // the file is gone from its name afterwards
  } cases[] = {
      {"remove",
       [](const std::string &path, const ScratchDir &) { return zoRemoveFile(path.c_str(), 5); },
       true},
      {"rename",
       [](const std::string &path, const ScratchDir &d) {
         return zoRenameFile(path.c_str(), (d / "renamed.txt").c_str(), 5);
       },
       true},
      {"open for writing",
       [](const std::string &path, const ScratchDir &) {
         ZoFile *file = zoNewFile(path.c_str(), "r+b");
         int32_t rc = file != nullptr ? 0 : -1;
         zoFreeFile(&file);
         return rc;
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write(std::string(c.name) + ".txt", "held");
    Helper holder("hold \"" + path + "\"");
    ASSERT_TRUE(holder.ready());
    auto start = std::chrono::steady_clock::now();
    std::thread releaser = release_later(holder);
    EXPECT_EQ(c.operation(path, dir), 0);
    EXPECT_GT(seconds_since(start), 0.3);
    releaser.join();
    EXPECT_EQ(zoIsFileExist(path.c_str()) != 0, c.takes_the_name);
    EXPECT_EQ(holder.exit_code(10000), 0);
  }
}

// The same for a profile rewrite: its lock and its replacement both wait
// for the holder to close the file.
TEST(WindowsFiles, ProfileRewriteWaitsForAFileAnotherProcessHolds) {
  ScratchDir dir;
  std::string path = dir.write("held.ini", "[s]\r\nk=1\r\n");
  Helper holder("hold \"" + path + "\"");
  ASSERT_TRUE(holder.ready());
  auto start = std::chrono::steady_clock::now();
  std::thread releaser = release_later(holder);
  EXPECT_EQ(zoSetProfileStr(path.c_str(), "s", "k", "2"), 0);
  EXPECT_GT(seconds_since(start), 0.3);
  releaser.join();
  EXPECT_EQ(zoGetProfileLong(path.c_str(), "s", "k", 0), 2);
  EXPECT_EQ(holder.exit_code(10000), 0);
}

// A directory link inside a tree is removed as a link; what it leads to
// stays. Wine cannot make links, so there the test has nothing to try.
TEST(WindowsFiles, TreeRemovalNeverEntersALink) {
  ScratchDir dir;
  std::string kept = dir.write("target/keep", "x");
  dir.write("tree/file", "x");
  std::error_code error;
  std::filesystem::create_directory_symlink(dir / "target", dir / "tree/link", error);
  if (error) GTEST_SKIP() << "no directory link could be made: " << error.message();
  EXPECT_EQ(zoRemoveDirectory((dir / "tree").c_str()), 0);
  EXPECT_NE(zoIsDirExist((dir / "tree").c_str()), 0);
  EXPECT_EQ(zoIsFileExist(kept.c_str()), 0);
}

TEST(WindowsFiles, NamedLockKeepsOutAnotherProcess) {
  ScratchDir dir;
  std::string path = dir / "lock";
  Helper holder("lock \"" + path + "\"");
  ASSERT_TRUE(holder.ready());
  // One attempt fails while the helper holds the lock; waiting gets it
  // once the helper lets go.
  EXPECT_EQ(zoLockFile(path.c_str(), 1), -1);
  std::thread releaser = release_later(holder);
  int32_t fd = zoLockFile(path.c_str(), 5);
  releaser.join();
  EXPECT_GE(fd, 0);
  if (fd >= 0) zoUnLockFile(fd);
  EXPECT_EQ(holder.exit_code(10000), 0);
}

TEST(WindowsKill, StopSignalsSetTheProcessStopEvent) {
  for (int32_t signal : {2, 15}) {
    SCOPED_TRACE(signal);
    Helper child("event");
    ASSERT_TRUE(child.ready());
    EXPECT_EQ(zoKill(child.pid(), signal), 0);
    EXPECT_EQ(child.exit_code(10000), 0);  // it saw its event and ended itself
  }
}

TEST(WindowsKill, OtherSignalsEndTheProcessWithTheSignalAsExitCode) {
  Helper child("sleep");
  ASSERT_TRUE(child.ready());
  EXPECT_EQ(zoKill(child.pid(), 0), 0);  // it exists
  EXPECT_EQ(zoKill(child.pid(), 9), 0);
  EXPECT_EQ(child.exit_code(10000), 9);
  // Ended, though its handle is still held here: no longer there to signal.
  EXPECT_EQ(zoKill(child.pid(), 0), -1);
}

TEST(WindowsKill, AStopSignalWithoutEventEndsTheProcess) {
  Helper child("sleep");
  ASSERT_TRUE(child.ready());
  EXPECT_EQ(zoKill(child.pid(), 15), 0);
  EXPECT_EQ(child.exit_code(10000), 15);
}

TEST(WindowsPaths, ChangeDirChangesTheDrive) {
  char before[MAX_PATH];
  ASSERT_NE(_getcwd(before, sizeof before), nullptr);
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
  std::string forward = windows;
  for (char &ch : forward) ch = ch == '\\' ? '/' : ch;
  ASSERT_EQ(zoChangeDir(forward.c_str()), 0);
  char now[MAX_PATH];
  ASSERT_NE(_getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(_stricmp(now, windows), 0) << now;
  EXPECT_EQ(_getdrive(), (windows[0] | 0x20) - 'a' + 1);
  EXPECT_EQ(zoChangeDir(before), 0);
  ASSERT_NE(_getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, before);
}

// A folder that cannot be entered on another drive leaves the current drive
// and folder as they were, not the other drive current.
TEST(WindowsPaths, FailedChangeDirKeepsTheDrive) {
  char before[MAX_PATH];
  ASSERT_NE(_getcwd(before, sizeof before), nullptr);
  const int drive = _getdrive();
  int other = 0;
  DWORD drives = GetLogicalDrives();
  for (int d = 1; d <= 26 && other == 0; ++d)
    if (d != drive && (drives & (1u << (d - 1))) != 0 && d > 2) other = d;
  if (other == 0) GTEST_SKIP() << "no second fixed drive";
  std::string missing = std::string(1, static_cast<char>('a' + other - 1)) +
                        ":/zudiri-no-such-folder-" + std::to_string(GetCurrentProcessId());
  errno = 0;
  EXPECT_EQ(zoChangeDir(missing.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_getdrive(), drive);
  char now[MAX_PATH];
  ASSERT_NE(_getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, before);
}

TEST(WindowsPaths, TemporaryNamesLieInTheTemporaryFolder) {
  char folder[MAX_PATH];
  DWORD n = GetTempPathA(sizeof folder, folder);
  ASSERT_GT(n, 0u);
  char name[ZO_MAX_PATH];
  ASSERT_NE(zoGetTempName(nullptr, nullptr, name), nullptr);
  EXPECT_EQ(std::strncmp(name, folder, n), 0) << name;
  EXPECT_EQ(std::strchr(name + n, '/'), nullptr) << name;
  EXPECT_EQ(std::strlen(name), n + 24 + 4) << name;
}

// Trees are made from a drive's root with either separator and removed
// with a trailing one.
TEST(WindowsPaths, TreesWithDrivesAndEitherSeparator) {
  ScratchDir dir;
  std::string deep = dir / "made\\a/b\\c";
  ASSERT_EQ(deep[1], ':') << deep;
  EXPECT_EQ(zoCreateDirectory(deep.c_str()), 0);
  EXPECT_EQ(zoIsDirExist((dir / "made/a/b/c").c_str()), 0);
  dir.write("made/a/file", "x");
  EXPECT_EQ(zoRemoveDirectory((dir / "made\\").c_str()), 0);
  EXPECT_NE(zoIsDirExist((dir / "made").c_str()), 0);
}

// File URLs give paths with the system's separator; the drive forms as the
// original documentation shows them.
TEST(WindowsPaths, FileUrlsGivePathsWithBackslashes) {
  const struct {
    const char *url;
    const char *path;
  } cases[] = {{"file://localhost/C|/dir/a.txt", "C:\\dir\\a.txt"},
               {"file:///C|/dir/a.txt", "C:\\dir\\a.txt"},
               {"file://localhost/C|", "C:"},
               {"file://C|/dir/x", "dir\\x"},
               {"C|/x/y", "x\\y"},
               {"a.txt", "a.txt"},
               {"file://server/share/x", "share\\x"},
               {"file://localhost/top/a b.txt", "\\top\\a b.txt"}};
  for (const auto &c : cases) {
    char result[ZO_MAX_PATH + 20];
    EXPECT_STREQ(zoURLToDosPath(c.url, result), c.path) << c.url;
  }
  char url[ZO_MAX_PATH + 20], back[ZO_MAX_PATH + 20];
  EXPECT_STREQ(zoDosPathToURL("C:\\data\\a.txt", url), "file://localhost/C|/data/a.txt");
  EXPECT_STREQ(zoURLToDosPath(url, back), "C:\\data\\a.txt");
}

}  // namespace
