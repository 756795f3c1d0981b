// Drives the zu tool as a user would: success, bad usage (exit 2) and a
// failure the library reported (exit 1, with a message naming the file).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ZuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zu_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs "zu ARGS" through the shell; ARGS is shell text.
  Result zu(const std::string &args, const std::string &input = "") {
    // Each run has its own files, so runs may overlap.
    std::string n = std::to_string(runs_++);
    fs::path out = dir_ / (".out" + n), err = dir_ / (".err" + n), in = dir_ / (".in" + n);
    std::ofstream(in, std::ios::binary) << input;
    std::string command = std::string(ZUDIRI_BINARY_DIR) + "/tools/zu " + args + " <" +
                          in.string() + " >" + out.string() + " 2>" + err.string();
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }

  std::string path(const std::string &name) const { return (dir_ / name).string(); }

  fs::path dir_;
  std::atomic<int> runs_{0};
};

TEST_F(ZuTest, HelpListsEveryCommand) {
  Result r = zu("--help");
  EXPECT_EQ(r.status, 0);
  for (const char *name : {"profile", "key", "url", "hex", "uuid", "tempname", "time", "ip", "lock",
                           "log", "trace", "copy", "move", "mkdir", "rmtree", "autotag", "errstr"})
    EXPECT_NE(r.out.find(std::string("  ") + name + " "), std::string::npos) << name;
  EXPECT_EQ(zu("--version").status, 0);
  EXPECT_EQ(zu("profile --help").status, 0);
  EXPECT_EQ(zu("").status, 2);
  EXPECT_EQ(zu("no-such-command").status, 2);
}

TEST_F(ZuTest, ProfileGetSetDump) {
  std::string ini = path("a.ini");
  std::ofstream(ini) << "[Net]\r\nport = 80\r\n";
  Result get = zu("profile get " + ini + " net PORT");
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "80\n");
  EXPECT_EQ(zu("profile set " + ini + " net host 'a b \xc3\xa9'").status, 0);
  EXPECT_EQ(zu("profile get " + ini + " net host").out, "a b \xc3\xa9\n");
  EXPECT_EQ(zu("profile set " + ini + " net user -", "alice\n").status, 0);
  EXPECT_EQ(zu("profile get " + ini + " net user").out, "alice\n");
  Result missing = zu("profile get " + ini + " net nothing");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(ini), std::string::npos);
  EXPECT_EQ(zu("profile get " + ini + " net nothing --default 7").out, "7\n");
  EXPECT_EQ(zu("profile set-long " + ini + " net n 42").status, 0);
  EXPECT_EQ(zu("profile get-long " + ini + " net n").out, "42\n");
  Result dump = zu("profile dump " + ini);
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.out, "[Net]\nport=80\nhost=a b \xc3\xa9\nuser=alice\nn=42\n");
  EXPECT_EQ(zu("profile get " + ini + " net").status, 2);
  EXPECT_EQ(zu("profile set-long " + ini + " net n forty").status, 2);
  Result absent = zu("profile dump " + path("absent.ini"));
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("absent.ini"), std::string::npos);
}

TEST_F(ZuTest, ProfileLines) {
  std::string list = path("list.txt");
  EXPECT_EQ(zu("profile add-line " + list + " alpha").status, 0);
  EXPECT_EQ(zu("profile add-line " + list + " ALPHA").status, 0);  // there already
  EXPECT_EQ(zu("profile add-line " + list + " beta").status, 0);
  EXPECT_EQ(slurp(list), "alpha\r\nbeta\r\n");
  EXPECT_EQ(zu("profile del-line " + list + " alpha").status, 0);
  EXPECT_EQ(slurp(list), "beta\r\n");
  Result none = zu("profile del-line " + list + " gamma");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(list), std::string::npos);
}

TEST_F(ZuTest, TextCommands) {
  Result enc = zu("key encode s3cret");
  ASSERT_EQ(enc.status, 0);
  EXPECT_EQ(enc.out.size(), 17u);
  EXPECT_EQ(zu("key decode " + enc.out.substr(0, 16)).out, "s3cret\n");
  EXPECT_EQ(zu("key decode 0011").status, 1);
  EXPECT_EQ(zu("key encode ''").status, 1);
  EXPECT_EQ(zu("key rot13 x").status, 2);
  EXPECT_EQ(zu("url encode 'a b.c'").out, "a+b%2Ec\n");
  EXPECT_EQ(zu("url decode -", "a+b%2Ec\n").out, "a b.c\n");
  EXPECT_EQ(zu("hex AZ").out, "415A\n");
  EXPECT_EQ(zu("hex -d 415a").out, "AZ\n");
  EXPECT_EQ(zu("hex -d 4G").status, 1);
  EXPECT_EQ(zu("uuid").out.size(), 25u);
  EXPECT_EQ(zu("uuid 10").out.size(), 11u);
  EXPECT_EQ(zu("uuid 0").status, 2);
  Result temp = zu("tempname " + dir_.string() + " log");
  EXPECT_EQ(temp.status, 0);
  EXPECT_EQ(temp.out.size(), dir_.string().size() + 1 + 24 + 4 + 1);
  EXPECT_EQ(zu("time %Y").out.size(), 5u);
  Result err = zu("errstr --utf8 2");
  EXPECT_EQ(err.status, 0);
  EXPECT_NE(err.out.find("\xed\x8c\x8c\xec\x9d\xbc"), std::string::npos);  // UTF-8 text
  EXPECT_EQ(zu("errstr x").status, 2);
}

TEST_F(ZuTest, FileCommands) {
  std::string a = path("a.txt"), b = path("b.txt");
  std::ofstream(a) << "hello";
  EXPECT_EQ(zu("copy " + a + " " + b).status, 0);
  EXPECT_EQ(slurp(b), "hello");
  Result keep = zu("copy -k " + a + " " + b);
  EXPECT_EQ(keep.status, 1);
  EXPECT_NE(keep.err.find(b), std::string::npos);
  EXPECT_EQ(zu("move " + b + " " + path("c.txt")).status, 0);
  EXPECT_FALSE(fs::exists(b));
  Result nosrc = zu("copy " + path("none.txt") + " " + b);
  EXPECT_EQ(nosrc.status, 1);
  EXPECT_NE(nosrc.err.find("none.txt"), std::string::npos);
  EXPECT_EQ(zu("autotag " + a).out, path("a-1.txt") + "\n");
  EXPECT_EQ(zu("mkdir " + path("x/y/z")).status, 0);
  EXPECT_TRUE(fs::is_directory(path("x/y/z")));
  EXPECT_EQ(zu("rmtree " + path("x")).status, 0);
  EXPECT_FALSE(fs::exists(path("x")));
  EXPECT_EQ(zu("rmtree " + path("x")).status, 1);
  EXPECT_EQ(zu("copy " + a).status, 2);
  std::string log = path("app.log");
  EXPECT_EQ(zu("log " + log + " started 7").status, 0);
  std::string line = slurp(log);
  ASSERT_EQ(line.size(), 19u + 2 + 9 + 2);
  EXPECT_EQ(line.substr(19), ": started 7\r\n");
  Result nodir = zu("log " + path("nodir/app.log") + " x");
  EXPECT_EQ(nodir.status, 1);
  EXPECT_NE(nodir.err.find("nodir"), std::string::npos);
}

TEST_F(ZuTest, LockHoldsOffOtherLockersAndLogWriters) {
  std::string lockfile = path("shared.log");
  EXPECT_EQ(zu("lock " + lockfile + " -- sh -c 'exit 3'").status, 3);
  EXPECT_EQ(zu("lock " + lockfile).status, 2);
  // Hold the lock for two seconds in the background.
  std::string flag = path("started");
  std::thread holder([&] { zu("lock " + lockfile + " -- sh -c 'touch " + flag + "; sleep 2'"); });
  while (!fs::exists(flag)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Result second = zu("lock " + lockfile + " -n 1 -- true");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find(lockfile), std::string::npos);
  // A log writer of the same file waits until the holder is done.
  auto before = std::chrono::steady_clock::now();
  zoFileLog(lockfile.c_str(), "after the lock\n");
  auto waited = std::chrono::steady_clock::now() - before;
  holder.join();
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_NE(slurp(lockfile).find("after the lock"), std::string::npos);
}

TEST_F(ZuTest, TraceListenPrintsEachMessage) {
  const char *old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old != nullptr ? old : "";
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  Result listened;
  std::thread listener([&] { listened = zu("trace listen -n 2"); });
  fs::path socket = dir_ / "zudiri-trace.sock";
  for (int i = 0; i < 500 && !fs::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  zoTrace("x=%d", 3);
  EXPECT_EQ(zu("trace send 'a b'").status, 0);
  listener.join();
  if (old != nullptr) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  EXPECT_EQ(listened.status, 0);
  EXPECT_EQ(listened.out, "x=3\na b\n");
  EXPECT_FALSE(fs::exists(socket));  // the listener cleans up after itself
}

}  // namespace
