// Drives the zu tool as a user would: success, bad usage (exit 2) and a
// failure the library reported (exit 1, with a message naming the file).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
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
#include <vector>

#include "../support/zu_runner.h"
#include "zudiri.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Result = zudiri_test::ZuRun;
using zudiri_test::read_file;

// Adds nothing of its own. The tests use zu, path and dir_ from ZuTestBase and the library calls
// in zudiri.h.
class ZuTest : public zudiri_test::ZuTestBase {};

// Each command must appear with two spaces before it and one after, as a line of the command list.
TEST_F(ZuTest, HelpListsEveryCommand) {
  Result r = zu("--help");
  EXPECT_EQ(r.status, 0);
  for (const char *name : {"profile", "key", "url", "hex", "uuid", "tempname", "time", "ip", "lock",
                           "log", "trace", "copy", "move", "mkdir", "rmtree", "autotag", "errstr"})
    EXPECT_NE(r.out.find(std::string("  ") + name + " "), std::string::npos) << name;
  EXPECT_EQ(zu("--version").status, 0);
  EXPECT_EQ(zu("profile --help").status, 0);
  // An empty command word, like an unknown one, is a usage error.
  EXPECT_EQ(zu("").status, 2);
  EXPECT_EQ(zu("no-such-command").status, 2);
}

// Sections and keys match without regard to case, so "net PORT" finds port in [Net] of a CRLF
// file. A value of - is read from standard input without its final newline. dump rewrites the file
// with LF line ends and no spaces around '='. A missing KEY, or a set-long value that is not a
// number, is status 2.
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

// add-line skips a line already there in another case, and del-line of an absent line fails naming
// the file.
TEST_F(ZuTest, ProfileLines) {
  std::string list = path("list.txt");
  EXPECT_EQ(zu("profile add-line " + list + " alpha").status, 0);
  EXPECT_EQ(zu("profile add-line " + list + " ALPHA").status, 0);  // there already
  EXPECT_EQ(zu("profile add-line " + list + " beta").status, 0);
  EXPECT_EQ(read_file(list), "alpha\nbeta\n");
  EXPECT_EQ(zu("profile del-line " + list + " alpha").status, 0);
  EXPECT_EQ(read_file(list), "beta\n");
  Result none = zu("profile del-line " + list + " gamma");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(list), std::string::npos);
}

// key encode prints 16 characters plus a newline, and decode takes those 16 back. url encode turns
// a space into + and '.' into %2E. Plain hex encodes, and -d decodes lowercase digits with no
// newline after. uuid prints 24 characters plus a newline; a count N prints N, and 0 is a usage
// error. tempname gives DIR, '/', 24 characters, ".log" and a newline.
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
  EXPECT_EQ(zu("hex -d 415a").out, "AZ");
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

// A failed copy or move names the file involved. A log line is 19 characters, then ": " and the
// text: 19 + 2 + 9 + 1 for "started 7" and its newline. A FIFO without a reader fails at once
// instead of blocking.
TEST_F(ZuTest, FileCommands) {
  std::string a = path("a.txt"), b = path("b.txt");
  std::ofstream(a) << "hello";
  EXPECT_EQ(zu("copy " + a + " " + b).status, 0);
  EXPECT_EQ(read_file(b), "hello");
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
  std::string line = read_file(log);
  ASSERT_EQ(line.size(), 19u + 2 + 9 + 1);
  EXPECT_EQ(line.substr(19), ": started 7\n");
  std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(zu("log " + fifo + " x").status, 1);  // at once, not waiting for a reader
  Result nodir = zu("log " + path("nodir/app.log") + " x");
  EXPECT_EQ(nodir.status, 1);
  EXPECT_NE(nodir.err.find("nodir"), std::string::npos);
}

// A copy from a device that runs into the file-size limit fails and leaves
// nothing behind: no target, no work file.
TEST_F(ZuTest, ACopyPastTheFileSizeLimitFailsAndLeavesNoWorkFile) {
  // exec makes zu the process sh waits on, so the status seen is zu's own.
  std::string command = "ulimit -f 64; exec " + std::string(ZUDIRI_BINARY_DIR) +
                        "/tools/zu copy /dev/zero " + path("zeros") + " 2>" + path("err");
  int raw = std::system(("sh -c '" + command + "'").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  // Status 1 means zu reported the failure itself instead of being ended by the limit's signal.
  EXPECT_EQ(WEXITSTATUS(raw), 1) << "a signal ended it: 128 + its number";
  std::vector<std::string> left;
  // Any name beginning with "zeros" counts: the target or a work file beside it.
  for (const auto &entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().rfind("zeros", 0) == 0)
      left.push_back(entry.path().filename().string());
  // gtest evaluates the streamed message only on failure, when left is non-empty, so front() is
  // never called on an empty vector.
  EXPECT_TRUE(left.empty()) << left.front();
}

// zu lock passes the command's status through, and without a command it is a usage error. While a
// background zu holds the file for two seconds, a non-blocking zu lock gets 75, naming the file.
// zoFileLog on the same file must wait for the holder, measured at 500 ms or more.
TEST_F(ZuTest, LockHoldsOffOtherLockersAndLogWriters) {
  std::string lockfile = path("shared.log");
  EXPECT_EQ(zu("lock " + lockfile + " -- sh -c 'exit 3'").status, 3);
  EXPECT_EQ(zu("lock " + lockfile).status, 2);
  // Hold the lock for two seconds in the background.
  std::string flag = path("started");
  std::thread holder([&] { zu("lock " + lockfile + " -- sh -c 'touch " + flag + "; sleep 2'"); });
  while (!fs::exists(flag)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Result second = zu("lock " + lockfile + " -n -- true");
  EXPECT_EQ(second.status, 75);
  EXPECT_NE(second.err.find(lockfile), std::string::npos);
  EXPECT_NE(second.err.find("lock busy"), std::string::npos);
  // A log writer of the same file waits until the holder is done.
  auto before = std::chrono::steady_clock::now();
  zoFileLog(lockfile.c_str(), "after the lock\n");
  auto waited = std::chrono::steady_clock::now() - before;
  holder.join();
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_NE(read_file(lockfile).find("after the lock"), std::string::npos);
}

// XDG_RUNTIME_DIR points into the scratch directory, so the socket is made there and child zu
// processes inherit the setting. The listener stops after two messages. zoTrace formats
// printf-style, and trace send passes its text as one message. The variable is restored
// afterwards.
TEST_F(ZuTest, TraceListenPrintsEachMessage) {
  const char *old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old != nullptr ? old : "";
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  Result listened;
  std::thread listener([&] { listened = zu("trace listen -n 2"); });
  fs::path socket = dir_ / "zudiri-trace.sock";
  // Waits up to 500 × 10 ms, 5 seconds, for the listener's socket.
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

// ---- arguments -------------------------------------------------------------

TEST_F(ZuTest, EveryCommandAnswersHelpAnywhere) {
  // --help or -h is honoured after a subcommand and after its other arguments too.
  for (const char *line : {"profile --help",  "profile get --help", "profile get a b c --help",
                           "profile dump -h", "key --help",         "url --help",
                           "hex --help",      "uuid --help",        "tempname --help",
                           "time --help",     "ip --help",          "lock --help",
                           "log --help",      "trace --help",       "trace listen --help",
                           "copy --help",     "move --help",        "mkdir --help",
                           "rmtree --help",   "autotag --help",     "errstr --help"}) {
    Result r = zu(line);
    EXPECT_EQ(r.status, 0) << line;
    // The command is the first word; its usage text must begin "usage: zu COMMAND".
    std::string name = std::string(line).substr(0, std::string(line).find(' '));
    EXPECT_EQ(r.out.rfind("usage: zu " + name, 0), 0u) << line << ": " << r.out;
  }
}

// --default takes its value attached with '=', as the next word, or as -dx. Options come before,
// between and after the positional words. An empty default counts as given. A default is ignored
// when the key exists. A negative attached value stays a value. A --default with no value is
// status 2, and "--" ends the options.
TEST_F(ZuTest, OptionsAsGetoptReadsThem) {
  std::string ini = path("a.ini");
  std::ofstream(ini) << "[s]\nk=v\nn=-7\n";
  struct Case {
    std::string args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"profile get " + ini + " s none --default=x", 0, "x\n"},
      {"profile get --default x " + ini + " s none", 0, "x\n"},
      {"profile get " + ini + " -dx s none", 0, "x\n"},
      {"profile get " + ini + " s none --default ''", 0, "\n"},  // empty, not absent
      {"profile get " + ini + " s none", 1, ""},
      {"profile get " + ini + " s k --default=x", 0, "v\n"},
      {"profile get-long " + ini + " s none --default=-3", 0, "-3\n"},
      {"profile get-long " + ini + " s n", 0, "-7\n"},
      {"profile get " + ini + " s k --default", 2, ""},
      {"profile get " + ini + " s k --no-such-option", 2, ""},
      {"profile get -- " + ini + " s k", 0, "v\n"},
      {"uuid -- 5", 0, ""},
      {"copy -x a b", 2, ""},
  };
  for (const auto &c : cases) {
    Result r = zu(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    if (c.status == 0 && !c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << c.args;
    }
  }
  // "uuid -- 5" prints 5 characters and a newline.
  EXPECT_EQ(zu("uuid -- 5").out.size(), 6u);
}

// Control bytes and digits, with and without negative numbers beside them,
// reach the command as they were typed.
TEST_F(ZuTest, AnyBytesAreAnOrdinaryArgument) {
  std::string ini = path("a.ini");
  std::ofstream(ini) << "[s]\nk=v\n";
  const std::string soh = "\x01";
  struct Word {
    std::string bytes, hex;
  };
  const std::vector<Word> words = {
      {soh, "01"},
      {soh + "99999999", "013939393939393939"},
      {soh + "0", "0130"},
      {"-5", "2D35"},
  };
  for (const auto &w : words) {
    // Single quotes hand the bytes to zu unchanged through the shell.
    std::string q = "'" + w.bytes + "'";
    struct Case {
      std::string args;
      int status;
      std::string out;
    };
    const std::vector<Case> cases = {
        {"hex encode " + q, 0, w.hex + "\n"},
        {"hex " + q + " -d", 1, ""},  // reaches the decoder, which refuses it
        {"profile get " + ini + " s none --default " + q, 0, w.bytes + "\n"},
        {"profile get -d " + q + " " + ini + " s none", 0, w.bytes + "\n"},
        {"profile get -d -4 " + ini + " s none -d " + q, 0, w.bytes + "\n"},
    };
    for (const auto &c : cases) {
      Result r = zu(c.args);
      EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
      EXPECT_EQ(r.out, c.out) << c.args;
    }
  }

  struct Set {
    std::string key, value, line;
  };
  const std::vector<Set> sets = {
      {soh + "0", "-5", soh + "0=-5"},
      {"k", "-5", "k=-5"},
      {"-6", "-5", "-6=-5"},
  };
  for (const auto &s : sets) {
    std::string file = path("set.ini");
    fs::remove(file);
    // The key is quoted so that control bytes and a leading '-' reach zu as one word.
    Result r = zu("profile set-long " + file + " s '" + s.key + "' " + s.value);
    EXPECT_EQ(r.status, 0) << s.line << ": " << r.err;
    EXPECT_EQ(read_file(file), "[s]\n" + s.line + "\n") << s.line;
  }
}

// ---- profiles ----------------------------------------------------------------

TEST_F(ZuTest, ProfileDeletesKeysAndSections) {
  // "del a K" removes every k, in any case, from both [A] and [a], leaving the sections themselves
  // and the CRLF line ends. "del A" removes both sections. A second delete finds nothing and
  // fails. A missing file gives the system's text. No SECTION is a usage error.
  std::string ini = path("d.ini");
  std::ofstream(ini) << "[A]\r\nk=1\r\nK=2\r\nj=3\r\n[b]\r\nk=4\r\n[a]\r\nk=5\r\n";
  EXPECT_EQ(zu("profile del " + ini + " a K").status, 0);  // every k of every [a]
  EXPECT_EQ(read_file(ini), "[A]\r\nj=3\r\n[b]\r\nk=4\r\n[a]\r\n");
  EXPECT_EQ(zu("profile get " + ini + " b k").out, "4\n");
  Result again = zu("profile del " + ini + " a k");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("no key 'k'"), std::string::npos);
  EXPECT_EQ(zu("profile del " + ini + " A").status, 0);
  EXPECT_EQ(read_file(ini), "[b]\r\nk=4\r\n");
  EXPECT_EQ(zu("profile del " + ini + " A").status, 1);
  Result absent = zu("profile del " + path("none.ini") + " A");
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("none.ini: No such file or directory"), std::string::npos);
  EXPECT_EQ(zu("profile del " + ini).status, 2);
}

// views.ini comes from the test data. -z ends each item with a NUL; the "s suffix makes a
// std::string that keeps those NULs. Sections and keys match without regard to case. In JSON, a
// value that is not UTF-8 becomes an object with U+FFFD text and lowercase hex. xml, json with -z,
// and ini for sections are usage errors.
TEST_F(ZuTest, ProfileViewsInEveryFormat) {
  std::string ini = std::string(ZUDIRI_TEST_DATA) + "/tools/views.ini";
  struct Case {
    std::string args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"sections " + ini, "Net\nBytes\n"},
      {"sections --format=json " + ini, "[\"Net\",\"Bytes\"]\n"},
      {"sections -z " + ini, "Net\0Bytes\0"s},
      {"keys " + ini + " bytes", "latin1\nutf8\ntab\n"},
      {"keys --format json " + ini + " NET", "[\"port\",\"host\"]\n"},
      {"dump " + ini,
       "[Net]\nport=80\nhost=a \"b\" \\c\n[Bytes]\nlatin1=caf\xe9\nutf8=caf\xc3\xa9\ntab=a\tb\n"},
      {"dump --format=lines " + ini,
       "[Net] port=80\n[Net] host=a \"b\" \\c\n[Bytes] latin1=caf\xe9\n"
       "[Bytes] utf8=caf\xc3\xa9\n[Bytes] tab=a\tb\n"},
      {"dump -z " + ini,
       "[Net] port=80\0[Net] host=a \"b\" \\c\0[Bytes] latin1=caf\xe9\0"
       "[Bytes] utf8=caf\xc3\xa9\0[Bytes] tab=a\tb\0"s},
      // JSON for any bytes: a text that is not UTF-8 is an object with its hex.
      {"dump --format=json " + ini,
       "[{\"section\":\"Net\",\"entries\":[{\"key\":\"port\",\"value\":\"80\"},"
       "{\"key\":\"host\",\"value\":\"a \\\"b\\\" \\\\c\"}]},"
       "{\"section\":\"Bytes\",\"entries\":[{\"key\":\"latin1\",\"value\":"
       "{\"text\":\"caf\\ufffd\",\"hex\":\"636166e9\"}},"
       "{\"key\":\"utf8\",\"value\":\"caf\xc3\xa9\"},{\"key\":\"tab\",\"value\":\"a\\tb\"}]}]\n"},
  };
  for (const auto &c : cases) {
    Result r = zu("profile " + c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  EXPECT_EQ(zu("profile dump --format=xml " + ini).status, 2);
  EXPECT_EQ(zu("profile dump --format=json -z " + ini).status, 2);
  EXPECT_EQ(zu("profile sections --format=ini " + ini).status, 2);
  Result nosection = zu("profile keys " + ini + " nothing");
  EXPECT_EQ(nosection.status, 1);
  EXPECT_NE(nosection.err.find("no section 'nothing'"), std::string::npos);
}

// get-long accepts a whole number with blanks around it. A word, trailing letters, an empty value
// or a value too large for it is status 1, naming the file. The default covers only a missing key,
// and a default that is not a number is status 2.
TEST_F(ZuTest, GetLongAnswersOnlyWholeNumbers) {
  std::string ini = path("n.ini");
  std::ofstream(ini) << "[s]\nplain=12\nneg= -40 \nword=twelve\ntail=12abc\nempty=\n"
                        "big=99999999999\n";
  struct Case {
    const char *key;
    const char *options;
    int status;
    const char *out;
  };
  const Case cases[] = {
      {"plain", "", 0, "12\n"},
      {"neg", "", 0, "-40\n"},
      {"word", "", 1, ""},
      {"tail", "", 1, ""},
      {"empty", "", 1, ""},
      {"big", "", 1, ""},
      {"missing", "", 1, ""},
      {"missing", "--default 5", 0, "5\n"},
      {"word", "--default 5", 1, ""},
      {"missing", "--default five", 2, ""},
  };
  for (const auto &c : cases) {
    Result r = zu("profile get-long " + ini + " s " + c.key + " " + c.options);
    EXPECT_EQ(r.status, c.status) << c.key << " " << c.options;
    EXPECT_EQ(r.out, c.out) << c.key << " " << c.options;
    if (c.status == 1) {
      EXPECT_NE(r.err.find(ini), std::string::npos) << c.key;
    }
  }
}

// A 240-character value comes back whole. A 300-character one is reported as over 254 instead of
// being cut.
TEST_F(ZuTest, ValueLongerThanTheFileFunctionsReadIsReported) {
  std::string ini = path("long.ini");
  std::string whole(240, 'w'), cut(300, 'c');
  std::ofstream(ini) << "[s]\nshort=" << whole << "\nlong=" << cut << "\n";
  EXPECT_EQ(zu("profile get " + ini + " s short").out, whole + "\n");
  Result r = zu("profile get " + ini + " s long");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("longer than 254"), std::string::npos);
  EXPECT_EQ(zu("profile get-long " + ini + " s long").status, 1);
}

// ---- profile failures, standard input and output, usage ----------------------

int run_as_nobody(const std::vector<std::string> &args, std::string &err_text, const fs::path &err);

// A file no one but root may read: zu reads it as nobody when run by root.
struct Unreadable {
  // The path made for the test, so the expected message can name it.
  std::string file;
  int status;
  std::string err;
};

// Writes mode000.ini with no permissions and puts its path in place of every "FILE" word. Root
// ignores permission bits, so under root zu runs as nobody. Otherwise it runs as the current user,
// with each word single-quoted and standard output thrown away.
Unreadable read_unreadable(const fs::path &dir, const std::vector<std::string> &args) {
  std::string file = (dir / "mode000.ini").string();
  std::ofstream(file) << "[s]\nk=v\n";
  fs::permissions(file, fs::perms::none);
  std::vector<std::string> words = args;
  for (auto &word : words)
    if (word == "FILE") word = file;
  Unreadable result{file, 0, ""};
  if (geteuid() == 0) {
    // Only standard error and the status are kept for the test.
    result.status = run_as_nobody(words, result.err, dir / "nobody.err");
    return result;
  }
  std::string line = zudiri_test::zu_program();
  for (const auto &word : words) line += " '" + word + "'";
  line += " >/dev/null 2>" + (dir / "user.err").string();
  int raw = std::system(line.c_str());
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.err = read_file(dir / "user.err");
  return result;
}

// Each failure must start standard error with "zu: " and the exact reason. The set limit counts
// key and value together: 1 + 300 = 301, 49 over 252. add-line: 300 is 45 over 255. A failed set
// must leave the file unchanged.
TEST_F(ZuTest, ProfileFailuresNameTheRealCause) {
  std::string ini = path("a.ini"), missing = path("missing.ini"), fifo = path("fifo"),
              adir = path("adir");
  std::ofstream(ini) << "[s]\nk=v\n";
  fs::create_directory(adir);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string long_value(300, 'x');
  struct Case {
    std::string args;
    std::string says;  // the whole message after "zu: "
  };
  const std::vector<Case> cases = {
      {"get " + missing + " s k", missing + ": No such file or directory"},
      {"get " + adir + " s k", adir + ": Is a directory"},
      {"get " + fifo + " s k", fifo + ": not a regular file"},
      {"get /dev/null s k", "/dev/null: not a regular file"},
      {"get " + ini + " t k", ini + ": no section 't'"},
      {"get " + ini + " s x", ini + ": no key 'x' in section 's'"},
      {"get-long " + ini + " t k", ini + ": no section 't'"},
      {"sections " + adir, adir + ": Is a directory"},
      {"keys " + fifo + " s", fifo + ": not a regular file"},
      {"dump " + missing, missing + ": No such file or directory"},
      {"set " + adir + " s k v", adir + ": Is a directory"},
      {"set-long " + fifo + " s k 1", fifo + ": not a regular file"},
      {"set " + ini + " s k " + long_value,
       ini + ": the key and the value together are 301 characters, 49 longer than 252"},
      {"set " + ini + " 's]' k v", ini + ": a section name cannot hold ']'"},
      {"add-line " + ini + " " + long_value,
       ini + ": the line is 300 characters, 45 longer than 255"},
      {"add-line " + adir + " x", adir + ": Is a directory"},
      {"del-line " + missing + " x", missing + ": No such file or directory"},
      {"del " + ini + " t k", ini + ": no section 't'"},
      {"del " + adir + " s", adir + ": Is a directory"},
  };
  for (const auto &c : cases) {
    Result r = zu("profile " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err.rfind("zu: " + c.says, 0), 0u) << c.args << ": " << r.err;
  }
  EXPECT_EQ(read_file(ini), "[s]\nk=v\n");
  Unreadable locked = read_unreadable(dir_, {"profile", "get", "FILE", "s", "k"});
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.err, "zu: " + locked.file + ": Permission denied\n");
}

// A missing file, section or key gives the default (as git config
// --default does); a file that is there and cannot be read never does.
TEST_F(ZuTest, ProfileDefaultStandsInForWhatIsMissingOnly) {
  std::string ini = path("a.ini"), fifo = path("fifo");
  std::ofstream(ini) << "[s]\nk=v\n";
  fs::create_directory(dir_ / "adir");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"get " + path("missing.ini") + " s k --default 80", 0, "80\n"},
      {"get " + path("no/dir/a.ini") + " s k --default 80", 0, "80\n"},
      {"get " + ini + " t k --default 80", 0, "80\n"},
      {"get " + ini + " s x --default 80", 0, "80\n"},
      {"get " + ini + " s k --default 80", 0, "v\n"},
      {"get-long " + path("missing.ini") + " s k --default 5", 0, "5\n"},
      {"get " + path("adir") + " s k --default 80", 1, ""},
      {"get " + fifo + " s k --default 80", 1, ""},
      {"get-long /dev/null s k --default 5", 1, ""},
  };
  for (const auto &c : cases) {
    Result r = zu("profile " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  Unreadable locked = read_unreadable(dir_, {"profile", "get", "FILE", "s", "k", "-d", "80"});
  EXPECT_EQ(locked.status, 1);
  EXPECT_NE(locked.err.find("Permission denied"), std::string::npos) << locked.err;
}

// Every command, help and version included, must exit 1 with the write error when standard output
// is /dev/full. Standard input is /dev/null so no command waits on it.
TEST_F(ZuTest, WriteErrorOnStandardOutputFailsEveryCommand) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string ini = path("a.ini"), big = path("big.ini");
  std::ofstream(ini) << "[s]\nk=v\n";
  {
    // Larger than any stdio buffer: the write fails while the command runs.
    std::ofstream out(big);
    out << "[s]\n";
    // 20000 lines make JSON output larger than any stdio buffer, so the failure comes while
    // writing and not only at the final flush.
    for (int i = 0; i < 20000; ++i) out << "key" << i << "=value" << i << "\n";
  }
  const std::vector<std::string> commands = {
      "profile dump " + ini,
      "profile dump --format=json " + big,
      "profile get " + ini + " s k",
      "profile sections " + ini,
      "uuid",
      "hex encode abc",
      "--version",
      "--help",
      "profile get --help",
  };
  for (const auto &args : commands) {
    std::string err = path("full.err");
    std::string line = zudiri_test::zu_program() + " " + args + " </dev/null >/dev/full 2>" + err;
    int raw = std::system(line.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args;
    EXPECT_NE(read_file(err).find("zu: write error: No space left on device\n"), std::string::npos)
        << args << ": " << read_file(err);
  }
}

// "-" reads the profile from standard input, skipping the ';' comment line, and messages say
// "standard input". set and del on it are usage errors.
TEST_F(ZuTest, ProfileReadsStandardInputForDash) {
  const std::string ini = "; from a pipe\n[s]\nk=v\nn=7\n[t]\nx=1\n";
  struct Case {
    std::string args;
    int status;
    std::string out;
    std::string err;  // the start of the message, when it fails
  };
  const std::vector<Case> cases = {
      {"get - s k", 0, "v\n", ""},
      {"get-long - S N", 0, "7\n", ""},
      {"get - s none --default=d", 0, "d\n", ""},
      {"sections -", 0, "s\nt\n", ""},
      {"keys - s", 0, "k\nn\n", ""},
      {"dump --format=lines -", 0, "[s] k=v\n[s] n=7\n[t] x=1\n", ""},
      {"get - s none", 1, "", "zu: standard input: no key 'none' in section 's'"},
      {"keys - u", 1, "", "zu: standard input: no section 'u'"},
      {"set - s k w", 2, "", "zu profile set: standard input cannot be changed"},
      {"del - s", 2, "", "zu profile del: standard input cannot be changed"},
  };
  // The copy of standard input goes where TMPDIR says, and is gone after.
  fs::path temp = dir_ / "temp";
  fs::create_directory(temp);
  for (const auto &c : cases) {
    Result r = zu("profile " + c.args, ini);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.args << ": " << r.err;
  }
  std::string in = path("in.ini"), out = path("out");
  std::ofstream(in) << ini;
  // TMPDIR sends the copy of standard input into temp, which must be empty once zu ends.
  std::string line = "TMPDIR=" + temp.string() + " " + zudiri_test::zu_program() +
                     " profile get - t x <" + in + " >" + out;
  EXPECT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(read_file(out), "1\n");
  EXPECT_TRUE(fs::is_empty(temp));
}

// Each usage error is one line on standard error with status 2 and nothing on standard output;
// running zu alone gives two lines. "help X" prints the same as "X --help", and -V is --version.
TEST_F(ZuTest, UsageErrorsTakeOneLine) {
  std::string ini = path("a.ini");
  std::ofstream(ini) << "[s]\nk=v\n";
  struct Case {
    std::string args;
    std::string err;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"profile get " + ini + " s", "zu profile get: missing KEY; try 'zu profile get --help'\n"},
      {"profile get", "zu profile get: missing FILE; try 'zu profile get --help'\n"},
      {"profile set " + ini + " s k",
       "zu profile set: missing VALUE; try 'zu profile set --help'\n"},
      {"profile get " + ini + " s k x",
       "zu profile get: unexpected argument 'x'; try 'zu profile get --help'\n"},
      {"profile dump --bogus " + ini,
       "zu profile dump: unknown option '--bogus'; try 'zu profile dump --help'\n"},
      {"profile", "zu profile: missing subcommand; try 'zu profile --help'\n"},
      {"profile nope", "zu profile: unknown subcommand 'nope'; try 'zu profile --help'\n"},
      {"copy " + ini, "zu copy: missing argument; try 'zu copy --help'\n"},
      {"nope", "zu: unknown command 'nope'; try 'zu --help'\n"},
      {"help nope", "zu: unknown command 'nope'; try 'zu --help'\n"},
      {"",
       "usage: zu [--version] [--help] COMMAND [ARGS...]\n"
       "Run 'zu --help' for the list of commands.\n"},
  };
  for (const auto &c : cases) {
    Result r = zu(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  struct Help {
    std::string args;
    std::string starts;  // standard output begins so
  };
  const std::vector<Help> helps = {
      {"help profile get", "usage: zu profile get FILE SECTION KEY"},
      {"help profile", "usage: zu profile get FILE SECTION KEY [--default VALUE]\n       zu"},
      {"help uuid", "usage: zu uuid"},
      {"help", "usage: zu [--version]"},
      {"-V", "zu "},
  };
  for (const auto &h : helps) {
    Result r = zu(h.args);
    EXPECT_EQ(r.status, 0) << h.args << ": " << r.err;
    EXPECT_EQ(r.out.rfind(h.starts, 0), 0u) << h.args << ": " << r.out;
  }
  EXPECT_EQ(zu("-V").out, zu("--version").out);
  EXPECT_EQ(zu("help profile get").out, zu("profile get --help").out);
}

// A byte that is not UTF-8 and the character of the same number must not
// come out alike; the hex gives the bytes back exactly.
TEST_F(ZuTest, ProfileJsonTellsStrayBytesFromCharacters) {
  struct Case {
    std::string text;  // the value in the file
    std::string json;  // how dump writes it
  };
  const std::vector<Case> cases = {
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"caf\xe9", "{\"text\":\"caf\\ufffd\",\"hex\":\"636166e9\"}"},
      {"\xc3", "{\"text\":\"\\ufffd\",\"hex\":\"c3\"}"},                            // cut short
      {"\xc0\xaf", "{\"text\":\"\\ufffd\\ufffd\",\"hex\":\"c0af\"}"},               // overlong
      {"\xed\xa0\x80", "{\"text\":\"\\ufffd\\ufffd\\ufffd\",\"hex\":\"eda080\"}"},  // surrogate
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // U+FFFD itself is a character
      {"a\x01\"b", "\"a\\u0001\\\"b\""},
  };
  std::string ini = path("bytes.ini");
  for (const auto &c : cases) {
    std::ofstream(ini, std::ios::binary) << "[s]\nk=" << c.text << "\n";
    Result r = zu("profile dump --format=json " + ini);
    EXPECT_EQ(r.status, 0) << c.json;
    EXPECT_EQ(r.out,
              "[{\"section\":\"s\",\"entries\":[{\"key\":\"k\",\"value\":" + c.json + "}]}]\n");
  }
  std::ofstream(ini, std::ios::binary) << "[\xff]\n\xfe=1\n[ok]\n";
  EXPECT_EQ(zu("profile sections --format=json " + ini).out,
            "[{\"text\":\"\\ufffd\",\"hex\":\"ff\"},\"ok\"]\n");
  // printf '\377' passes byte 0xFF as the section name.
  EXPECT_EQ(zu("profile keys --format=json " + ini + " $(printf '\\377')").out,
            "[{\"text\":\"\\ufffd\",\"hex\":\"fe\"}]\n");
}

// ---- locks ---------------------------------------------------------------

TEST_F(ZuTest, LockStaysWithTheCommandAfterZuIsGone) {
  // COMMAND's background child inherits the locked descriptor, so zu returns the command's 4 while
  // the lock stays. A zero wait then gets 75 and no permission error. -w 3 succeeds once the
  // child's 2-second sleep ends. An unreadable -w, -w with -n, a program that does not exist (127)
  // and a missing directory (1) follow.
  std::string lockfile = path("handed.lock"), flag = path("child");
  // COMMAND leaves a child behind that inherits the descriptor and exits at
  // once: the lock must stay as long as that child runs, as with flock(1).
  Result first =
      zu("lock " + lockfile + " -- sh -c '(touch " + flag + "; sleep 2) >/dev/null 2>&1 & exit 4'");
  EXPECT_EQ(first.status, 4);
  while (!fs::exists(flag)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Result busy = zu("lock -w 0 " + lockfile + " -- true");
  EXPECT_EQ(busy.status, 75);
  EXPECT_NE(busy.err.find(lockfile + ": lock busy"), std::string::npos) << busy.err;
  EXPECT_EQ(busy.err.find("Permission denied"), std::string::npos);
  EXPECT_EQ(zu("lock -w 3 " + lockfile + " -- true").status, 0);  // free once the child ends

  struct Case {
    std::string args;
    int status;
  };
  const std::vector<Case> cases = {
      {"lock -w x " + lockfile + " -- true", 2},
      {"lock -w 1 -n 1 " + lockfile + " -- true", 2},
      {"lock " + lockfile + " -- /no/such/program", 127},
      {"lock " + path("nodir/x.lock") + " -- true", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(zu(c.args).status, c.status) << c.args;
}

// ---- files -----------------------------------------------------------------

// Runs zu ARGS as user nobody, so that a removal that should have been
// refused cannot reach much; answers the exit status.
int run_as_nobody(const std::vector<std::string> &args, std::string &err_text,
                  const fs::path &err) {
  // Only standard error is redirected, through dup2 on descriptor 2; standard output stays the
  // test's. Exit codes 90 to 92 mark setup failures, and setgid comes before setuid so both can
  // succeed.
  pid_t child = fork();
  if (child == 0) {
    FILE *out = std::fopen(err.c_str(), "w");
    if (out == nullptr || dup2(fileno(out), 2) < 0) _exit(90);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(91);
    std::vector<char *> argv;
    std::string zu_path = std::string(ZUDIRI_BINARY_DIR) + "/tools/zu";
    argv.push_back(zu_path.data());
    std::vector<std::string> copy = args;
    for (auto &word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(92);
  }
  int status = 0;
  waitpid(child, &status, 0);
  err_text = read_file(err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every spelling of /, '.' or '..', including through a symbolic link to /, must be refused with
// status 1 and a message naming it. Running as nobody limits what a missed refusal could remove.
// An ordinary subdirectory is still removed afterwards.
TEST_F(ZuTest, RmtreeRefusesRootDotAndDotDot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to try the refusals safely as nobody";
  fs::create_directories(dir_ / "keep/sub");
  // Lets nobody enter the scratch directory so zu can reach the targets.
  fs::permissions(dir_, fs::perms::all);
  fs::create_directory_symlink("/", dir_ / "root-link");
  const std::vector<std::string> refused = {"/",
                                            "//",
                                            "/.",
                                            "/..",
                                            "/tmp/..",
                                            ".",
                                            "..",
                                            "./",
                                            "../",
                                            path("keep/sub/.."),
                                            path("keep/."),
                                            path("root-link") + "/",
                                            path("root-link") + "/.."};
  for (const auto &target : refused) {
    std::string err;
    EXPECT_EQ(run_as_nobody({"rmtree", target}, err, dir_ / "err"), 1) << target;
    EXPECT_NE(err.find(target + ": refusing to remove"), std::string::npos) << target << err;
  }
  EXPECT_TRUE(fs::exists(dir_ / "keep/sub"));
  EXPECT_EQ(zu("rmtree " + path("keep/sub")).status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "keep/sub"));
}

// A target with a trailing slash, or an existing directory, receives the file under its own name.
// A missing directory fails naming it, and never with the strerror(0) text "Success". The source
// is gone only after a move that worked.
TEST_F(ZuTest, CopyAndMoveIntoADirectory) {
  std::string a = path("a.txt");
  fs::create_directory(dir_ / "into");
  struct Case {
    std::string command, target;
    int status;
    std::string landed;  // where the file ends up ("" when nowhere)
  };
  const std::vector<Case> cases = {
      {"copy", path("into/"), 0, "into/a.txt"},
      {"copy", path("into"), 0, "into/a.txt"},
      {"copy", path("into/b.txt"), 0, "into/b.txt"},
      {"copy", path("missing/"), 1, ""},
      {"move", path("into/"), 0, "into/a.txt"},
      {"move", path("into"), 0, "into/a.txt"},
      {"move", path("missing/"), 1, ""},
  };
  for (const auto &c : cases) {
    // Each case starts from an empty into/ and a fresh source.
    fs::remove_all(dir_ / "into");
    fs::create_directory(dir_ / "into");
    std::ofstream(a) << "payload";
    Result r = zu(c.command + " " + a + " " + c.target);
    EXPECT_EQ(r.status, c.status) << c.command << " " << c.target << ": " << r.err;
    if (!c.landed.empty()) {
      EXPECT_EQ(read_file(dir_ / c.landed), "payload") << c.target;
    }
    if (c.status != 0) {
      EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Success"), std::string::npos) << r.err;
    }
    EXPECT_EQ(fs::exists(a), c.command == "copy" || c.status != 0) << c.command << c.target;
  }
}

// Runs zu ARGS with standard error on a terminal; answers what it showed.
std::string zu_on_terminal(const std::vector<std::string> &args) {
  // forkpty gives the child a new terminal as its standard input, output and error. The parent
  // reads it through master until the child closes its side.
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::string zu_path = std::string(ZUDIRI_BINARY_DIR) + "/tools/zu";
    std::vector<char *> argv{zu_path.data()};
    std::vector<std::string> copy = args;
    for (auto &word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child closed the terminal
    shown.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  waitpid(child, nullptr, 0);
  return shown;
}

// On a terminal, a 24 MiB copy shows 100%, "24.0 MiB" and a rate in MiB/s. A 4-byte copy shows
// nothing. With standard error on a pipe, --progress writes nothing at all.
TEST_F(ZuTest, CopyShowsProgressOnATerminalOnly) {
  std::string big = path("big.bin"), small = path("small.bin");
  {
    std::ofstream out(big, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 24; ++i) out << block;
    std::ofstream(small) << "tiny";
  }
  std::string shown = zu_on_terminal({"copy", "--progress", big, path("big.copy")});
  EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("24.0 MiB"), std::string::npos) << shown;
  EXPECT_NE(shown.find("MiB/s"), std::string::npos) << shown;
  EXPECT_EQ(fs::file_size(path("big.copy")), 24u << 20);
  EXPECT_EQ(zu_on_terminal({"copy", "--progress", small, path("small.copy")}), "");
  Result piped = zu("copy --progress " + big + " " + path("big.copy2"));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");  // not a terminal: nothing to watch
}

// ---- text --------------------------------------------------------------------

TEST_F(ZuTest, HexRoundTripsAnyBytes) {
  // Encoded length is two digits per byte plus a newline, and decoding gives the exact bytes back,
  // NULs included. Spaces between pairs are skipped, and an odd count fails.
  const std::vector<std::string> inputs = {
      "",       "\n",       "a\n", "a\r\n", "no line end", std::string("\0\xff\x01\n\n", 5),
      "\n\n\n", "trail \t "};
  for (const auto &bytes : inputs) {
    Result encoded = zu("hex encode -", bytes);
    ASSERT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.out.size(), bytes.size() * 2 + 1);
    Result decoded = zu("hex decode -", encoded.out);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.out, bytes) << encoded.out;
  }
  EXPECT_EQ(zu("hex encode 'a b'").out, "612062\n");
  EXPECT_EQ(zu("hex decode '61 62'").out, "ab");
  EXPECT_EQ(zu("hex decode 616").status, 1);
}

// ---- messages --------------------------------------------------------------

TEST_F(ZuTest, FailuresNameTheFileAndTheReason) {
  // Each status-1 failure names the scratch directory, and no message carries "Success". A log
  // line holding a newline is accepted. An empty path is a usage error.
  fs::create_directory(dir_ / "adir");
  std::string missing = path("missing.txt");
  struct Case {
    std::string args;
    int status;
    std::string says;  // in the message, after the file's name
  };
  const std::vector<Case> cases = {
      {"copy " + missing + " " + path("x"), 1, "No such file or directory"},
      {"move " + missing + " " + path("x"), 1, "No such file or directory"},
      {"profile get " + missing + " s k", 1, "No such file or directory"},
      {"profile dump " + path("adir"), 1, ""},
      {"rmtree " + missing, 1, "No such file or directory"},
      {"log " + path("adir") + " line", 1, ""},                        // a directory takes no line
      {"log " + path("multi.log") + " \"$(printf 'a\\nb')\"", 0, ""},  // line ends inside
      {"mkdir ''", 2, ""},
      {"log '' x", 2, ""},
  };
  for (const auto &c : cases) {
    Result r = zu(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err.find("Success"), std::string::npos) << c.args << ": " << r.err;
    if (c.status == 1) {
      EXPECT_NE(r.err.find(dir_.string()), std::string::npos) << r.err;
    }
    if (!c.says.empty()) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
  }
}

// A lock file that nobody cannot open is status 1 with the system's reason, not the 75 of a busy
// lock.
TEST_F(ZuTest, LockThatCannotBeOpenedIsNotBusy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run zu as another user";
  fs::permissions(dir_, fs::perms::all);
  std::string owned = path("root-only.lock");
  std::ofstream(owned) << "";
  fs::permissions(owned, fs::perms::owner_read | fs::perms::owner_write);
  std::string err;
  EXPECT_EQ(run_as_nobody({"lock", "-n", owned, "--", "true"}, err, dir_ / "err"), 1);
  EXPECT_NE(err.find(owned + ": Permission denied"), std::string::npos) << err;
}

// ---- shell completion --------------------------------------------------------

// What the completion offers for the words of LINE (the last word being
// completed), with bash-completion's helpers stood in for.
std::string complete(const std::string &line, const fs::path &scratch) {
  fs::path script = scratch / "complete.sh";
  std::ofstream(script) << "source '" << ZUDIRI_SOURCE_DIR << "/tools/zu/zu.bash-completion'\n"
                        << "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD;"
                           " cur=${words[cword]}; prev=${words[cword-1]}; }\n"
                           "_filedir() { COMPREPLY=(FILES$1); }\n"
                           "_command_offset() { COMPREPLY=(COMMAND$1); }\n"
                           "COMP_WORDS=("
                        << line << ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                        << "_zu\necho \"${COMPREPLY[*]}\"\n";
  fs::path out = scratch / "completed";
  std::string command = "bash " + script.string() + " >" + out.string() + " 2>&1";
  if (std::system(command.c_str()) != 0) return "(bash failed)";
  std::string text = read_file(out);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// '' makes an empty last word. "COMMAND4" shows completion handing over to the command at word 4,
// after "zu lock f --". "FILES-d" shows _filedir called with -d for rmtree.
TEST_F(ZuTest, BashCompletionOffersCommandsAndOptions) {
  struct Case {
    std::string line, offered;
  };
  const std::vector<Case> cases = {
      {"zu pro", "profile"},
      {"zu profile d", "del dump del-line"},
      {"zu profile dump --format ''", "ini lines json"},
      {"zu profile keys f --format ''", "lines json"},
      {"zu profile get f s k --d", "--default"},
      {"zu hex ''", "encode decode"},
      {"zu copy --p", "--progress"},
      {"zu lock f -- ''", "COMMAND4"},
      {"zu rmtree ''", "FILES-d"},
      {"zu copy a ''", "FILES"},
  };
  for (const auto &c : cases) EXPECT_EQ(complete(c.line, dir_), c.offered) << c.line;
}

}  // namespace
