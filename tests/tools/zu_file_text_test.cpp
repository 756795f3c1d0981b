// zu lock beside flock(2), the small faults of the file and text commands,
// zu errstr in the locale's character set, and zu hex in bounded memory.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/zu_runner.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

using Ran = zudiri_test::ZuRun;
using zudiri_test::read_file;

// Adds nothing of its own; the tests below call zu, path and dir_ unqualified, and the file
// declares none of them, so they reach the tests through ZuTestBase.
class ZuFileTextTest : public zudiri_test::ZuTestBase {};

// ---- zu lock and flock(2) -------------------------------------------------------

// A child process holding flock(2) on a file (or directory) until destroyed,
// as `flock FILE sleep ...` would.
class FlockHolder {
 public:
  // Uses two pipes. The child writes one byte on ready to say whether flock succeeded. It then
  // blocks reading release_ until the parent closes the write end, and the read returns 0. The
  // constructor waits for that first byte, so once held() is true the lock is already in place
  // before the test starts zu.
  FlockHolder(const std::string &path, int operation) {
    int ready[2];
    // Without both pipes the holder could neither report nor be released, so the whole test binary
    // stops here.
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) std::abort();
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      // O_CREAT makes the lock file on first use. Opening a directory with O_CREAT fails, so the
      // next line retries without it.
      int fd = ::open(path.c_str(), O_RDONLY | O_CREAT, 0666);
      if (fd < 0) fd = ::open(path.c_str(), O_RDONLY);  // a directory
      // The result is '1' only when both the open and the flock worked. flock without LOCK_NB
      // waits if another process holds a conflicting lock.
      char ok = fd >= 0 && ::flock(fd, operation) == 0 ? '1' : '0';
      // If the answer cannot be sent, the child leaves at once. The parent's read then sees end of
      // file and reports the lock as not held.
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char byte;
      ::_exit(::read(release_[0], &byte, 1) == 0 ? 0 : 1);  // until the parent lets go
    }
    ::close(ready[1]);
    ::close(release_[0]);
    // Starts as '0' so that a child that died before writing counts as not holding the lock.
    char ok = '0';
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
  }
  // Closing the parent's last write end of release_ gives the child end of file, so it exits and
  // its descriptor and flock go with it. Reaping it here means the next case starts with the file
  // free.
  ~FlockHolder() {
    ::close(release_[1]);
    ::waitpid(child_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t child_ = -1;
  // After construction the parent keeps only release_[1] open. The read end belongs to the child
  // alone.
  int release_[2] = {-1, -1};
  bool held_ = false;
};

// zu lock must see locks another process took with flock(2). A holder of 0 means no other process.
// Both -w 0.2 and -w 0 end in 75, the status every busy case expects. The shared-holder rows show
// that zu's default and -x are exclusive, and that only -s fits beside a shared lock.
TEST_F(ZuFileTextTest, LockGivesWayToFlock) {
  std::string file = path("x.lock"), dir = path("locked.d");
  fs::create_directory(dir);
  struct Case {
    int holder;  // what the other process holds through flock(2); 0 for nothing
    bool on_dir;
    std::string options;
    int status;
  };
  const std::vector<Case> cases = {
      {0, false, "-n", 0},
      {LOCK_EX, false, "-n", 75},
      {LOCK_EX, false, "-n -E 9", 9},
      {LOCK_EX, false, "--nonblock --conflict-exit-code=1", 1},
      {LOCK_EX, false, "-w 0.2", 75},  // gives up, however long it took
      {LOCK_EX, false, "-w 0", 75},
      {LOCK_EX, false, "-s -n", 75},
      {LOCK_SH, false, "-s -n", 0},
      {LOCK_SH, false, "-n", 75},
      {LOCK_SH, false, "-x -n", 75},
      {0, true, "-n", 0},
      {LOCK_EX, true, "-n", 75},
  };
  // The holder is a local of each pass, so its child is released and reaped before the next case
  // takes the lock again.
  for (const auto &c : cases) {
    std::string target = c.on_dir ? dir : file;
    std::unique_ptr<FlockHolder> holder;
    if (c.holder != 0) {
      holder = std::make_unique<FlockHolder>(target, c.holder);
      // If the child could not take the lock, the case would test nothing, so the test stops.
      ASSERT_TRUE(holder->held()) << target;
    }
    std::string what = std::to_string(c.holder) + " " + c.options + " " + target;
    // The command is just true, so the status comes from zu lock itself and not from the command.
    Ran r = zu("lock " + c.options + " " + target + " -- true");
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    // Every refused case must name the target and say "lock busy", not some other fault.
    if (c.status != 0) {
      EXPECT_NE(r.err.find(target + ": lock busy"), std::string::npos) << what << ": " << r.err;
    }
  }
}

// The other direction: zu lock holds FILE while its shell command touches started and then polls
// for release. The test meanwhile probes the file with flock(2) and with the library's own
// zoLockFile. An exclusive flock is refused in all three cases, and a shared one gets in only
// beside -s.
TEST_F(ZuFileTextTest, FlockGivesWayToLock) {
  std::string file = path("x.lock"), started = path("started"), release = path("release");
  struct Case {
    std::string options;  // how zu lock holds FILE
    bool shared_taken;    // whether flock(2) LOCK_SH gets in beside it
  };
  const std::vector<Case> cases = {{"", false}, {"-x", false}, {"-s", true}};
  for (const auto &c : cases) {
    fs::remove(started);
    fs::remove(release);
    Ran held;
    // Lets the waiting loop stop if zu ends without ever creating started, for example when the
    // lock fails, instead of polling forever.
    std::atomic<bool> ended{false};
    // zu blocks until its command exits, so it runs on a thread while the main thread probes the
    // lock.
    std::thread holder([&] {
      held = zu("lock " + c.options + " " + file + " -- sh -c 'touch " + started +
                "; while [ ! -e " + release + " ]; do sleep 0.02; done'");
      ended = true;
    });
    // Waits until the command is running, which means zu already holds the lock.
    while (!fs::exists(started) && !ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without started, zu ended early, and its standard error is reported as the failure.
    if (fs::exists(started)) {
      int fd = ::open(file.c_str(), O_RDONLY);
      EXPECT_GE(fd, 0);
      EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << c.options;
      EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB) == 0, c.shared_taken) << c.options;
      ::close(fd);
      // The library's own lock is held too.
      int locked = zoLockFile(file.c_str(), 1);
      EXPECT_LT(locked, 0) << c.options;
      zoUnLockFile(locked);
    } else {
      ADD_FAILURE() << c.options << ": " << held.err;
    }
    // Creating release ends the shell's polling loop, so zu returns and the join can finish.
    std::ofstream(release) << "";
    holder.join();
    EXPECT_EQ(held.status, 0) << c.options << ": " << held.err;
  }
  // With every holder gone, an exclusive non-blocking flock must succeed.
  int fd = ::open(file.c_str(), O_RDONLY);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // free once zu lock's command ended
  ::close(fd);
}

// Options may come before FILE, between FILE and --, or as -c/--command. A command given by -c
// runs through a shell and its exit status passes through. Status 2 marks a usage error: no
// command, -s with -x, -n with -w, -n with a count, -c with extra words, an -E of 256 (above the
// largest exit status), and a -w that is negative or has a unit.
TEST_F(ZuFileTextTest, LockReadsItsCommandLineAsFlockDoes) {
  std::string file = path("x.lock");
  struct Case {
    std::string args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {file + " true", 0, ""},
      {file + " echo -n hi", 0, "hi"},  // -n is echo's: COMMAND begins after FILE
      {file + " sh -c 'exit 4'", 4, ""},
      {file + " -c 'echo a; exit 5'", 5, "a\n"},
      {"-c 'echo b' " + file, 0, "b\n"},
      {"--command='exit 6' " + file, 6, ""},
      {"-x " + file + " -- sh -c 'exit 3'", 3, ""},
      {file + " -s -w 1 -- echo c", 0, "c\n"},
      {file + " -- sh -c 'echo \"$@\"' -- -x", 0, "-x\n"},  // a second -- is COMMAND's
      {file, 2, ""},
      {file + " --", 2, ""},
      {"-s -x " + file + " true", 2, ""},
      {"-n -w 1 " + file + " true", 2, ""},
      {"-n 1 " + file + " -- true", 2, ""},  // -n takes no count any more
      {file + " -n 1 -- true", 2, ""},
      {file + " -c x y", 2, ""},
      {"-E 256 " + file + " true", 2, ""},
      {"-w -1 " + file + " true", 2, ""},
      {"-w 1s " + file + " true", 2, ""},
  };
  // Standard output is compared in every case, so a failing case must also print nothing.
  for (const auto &c : cases) {
    Ran r = zu("lock " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

// ---- small faults -----------------------------------------------------------------

struct Expect {
  // The words after zu, split by the shell.
  std::string args;
  // What zu reads on standard input.
  std::string input;
  int status;
  // Compared only when the command succeeds or when a non-empty output is expected; see check.
  std::string out;
  std::string err;  // within standard error; "" to skip
};

// An empty e.err always passes, since find("") returns 0. A failing case with empty e.out leaves
// standard output unchecked.
void check(const Ran &r, const Expect &e) {
  EXPECT_EQ(r.status, e.status) << e.args << ": " << r.err;
  if (e.status == 0 || !e.out.empty()) {
    EXPECT_EQ(r.out, e.out) << e.args;
  }
  EXPECT_NE(r.err.find(e.err), std::string::npos) << e.args << ": " << r.err;
}

// Text commands refuse rather than truncate. Seven %Y make 28 characters against a limit of 27.
// url decode names the bad escape and its byte position counted from 1. NUL bytes are refused on
// input. Lowercase escapes are accepted and + becomes a space. A missing argument is status 2. In
// "hex encode encode" the second word is the text, not a subcommand.
TEST_F(ZuFileTextTest, TextCommandsRefuseWhatTheyCannotGiveWhole) {
  // The length 3 keeps the NUL inside the string; a plain literal would end at it.
  const std::string nul("a\0b", 3);
  const std::vector<Expect> cases = {
      {"time %Y%Y%Y%Y%Y%Y%Y", "", 1, "", "28 characters, 1 longer than 27"},
      {"time ''", "", 0, "\n", ""},
      {"url decode '%zz%4'", "", 1, "", "invalid escape '%zz' at byte 1"},
      {"url decode 'a%4'", "", 1, "", "invalid escape '%4' at byte 2"},
      {"url decode '%00x'", "", 1, "", "'%00' at byte 1 is a NUL byte"},
      {"url decode 'a%4a+%2e'", "", 0, "aJ .\n", ""},
      {"url decode -", nul, 1, "", "NUL byte"},
      {"url encode -", nul, 1, "", "NUL byte"},
      {"key encode -", nul, 1, "", "NUL byte"},
      {"hex encode", "", 2, "", "missing TEXT"},
      {"hex decode", "", 2, "", "missing HEX"},
      {"hex", "", 2, "", "missing TEXT"},
      {"hex encode encode", "", 0, "656E636F6465\n", ""},
      {"hex encode -", "encode", 0, "656E636F6465\n", ""},
  };
  for (const auto &c : cases) check(zu(c.args, c.input), c);
  // Six %Y give 6 × 4 = 24 characters, plus the newline, is 25.
  EXPECT_EQ(zu("time %Y%Y%Y%Y%Y%Y").out.size(), 25u);  // 24 characters still fit
}

// autotag puts -N before the last extension and picks the first free number: twice-1 exists, so
// twice gets -2. A leading dot does not start an extension (.hidden-1, .cfg-1.bak). A trailing
// slash is dropped, and a free name comes back unchanged. copy and move refuse targets that are
// not regular files, and a move onto itself.
TEST_F(ZuFileTextTest, FileCommandsSayWhyAndNumberAnyName) {
  for (const char *name : {"a.txt", "m3", "noext", "twice", "twice-1", ".hidden", ".cfg.bak"})
    std::ofstream(path(name)) << "x";
  fs::create_directory(dir_ / "adir");
  std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string a = path("a.txt"), m3 = path("m3");
  // 254 bytes: "-1" still fits below the library's 260, "-1.tmp" would not.
  std::string long_name = path(std::string(254 - path("").size(), 'n'));
  // Creating the file makes the name taken, so autotag must add -1 at the very edge of the length.
  std::ofstream(long_name) << "x";
  const std::vector<Expect> cases = {
      {"autotag " + long_name, "", 0, long_name + "-1\n", ""},
      {"autotag " + a, "", 0, path("a-1.txt") + "\n", ""},
      {"autotag " + path("noext"), "", 0, path("noext-1") + "\n", ""},
      {"autotag " + path("twice"), "", 0, path("twice-2") + "\n", ""},
      {"autotag " + path(".hidden"), "", 0, path(".hidden-1") + "\n", ""},
      {"autotag " + path(".cfg.bak"), "", 0, path(".cfg-1.bak") + "\n", ""},
      {"autotag " + path("adir") + "/", "", 0, path("adir-1") + "\n", ""},
      {"autotag " + path("free"), "", 0, path("free") + "\n", ""},
      {"copy -p " + a + " " + path("b"), "", 2, "", "unknown option '-p'"},
      {"copy " + a + " /dev/null", "", 1, "", "'/dev/null' is not a regular file"},
      {"copy " + a + " " + fifo, "", 1, "", "'" + fifo + "' is not a regular file"},
      {"move " + m3 + " " + m3, "", 1, "", "'" + m3 + "' and '" + m3 + "' are the same file"},
      {"move " + a + " " + fifo, "", 1, "", "'" + fifo + "' is not a regular file"},
  };
  for (const auto &c : cases) check(zu(c.args, c.input), c);
  // The refused move and copies left their sources as they were.
  EXPECT_EQ(read_file(m3), "x");
  EXPECT_EQ(read_file(a), "x");
  // --progress is accepted when standard error is not a terminal, and the copy still happens.
  EXPECT_EQ(zu("copy --progress " + a + " " + path("b")).status, 0);
  EXPECT_EQ(read_file(path("b")), "x");
}

// ---- errstr -------------------------------------------------------------------------

TEST_F(ZuFileTextTest, ErrstrSpeaksTheLocalesCharacterSet) {
  // "해당 파일이나" in UTF-8 and in code page 949.
  const std::string utf8 =
      "\xed\x95\xb4\xeb\x8b\xb9 \xed\x8c\x8c\xec\x9d\xbc\xec\x9d\xb4\xeb\x82\x98";
  // The --raw case expects these bytes at the start of the output.
  const std::string cp949 = "\xc7\xd8\xb4\xe7 \xc6\xc4\xc0\xcf\xc0\xcc\xb3\xaa";
  // C.UTF-8 gives a UTF-8 character set and C an ASCII one.
  const std::string utf8_locale = "LC_ALL=C.UTF-8", ascii_locale = "LC_ALL=C";
  struct Case {
    std::string env, args;
    int status;
    // Checked as a prefix, so an empty value checks only the status.
    std::string starts;  // standard output begins so
  };
  // Names are matched without regard to case. In the C locale plain text output fails with status
  // 1, while --utf8 still succeeds. Text the C library supplies comes out the same in both
  // locales. An unknown name, or --raw with --utf8, is status 2.
  const std::vector<Case> cases = {
      {utf8_locale, "errstr 2", 0, utf8},
      {utf8_locale, "errstr ENOENT", 0, utf8},
      {utf8_locale, "errstr enoent", 0, utf8},
      {utf8_locale, "errstr --raw 2", 0, cp949},
      {ascii_locale, "errstr --utf8 ENOENT", 0, utf8},
      {ascii_locale, "errstr 2", 1, ""},
      // The C library's own text is in the locale's set already.
      {utf8_locale, "errstr EDQUOT", 0, "Disk quota exceeded\n"},
      {ascii_locale, "errstr EDQUOT", 0, "Disk quota exceeded\n"},
      {utf8_locale, "errstr ENOSUCHNAME", 2, ""},
      {utf8_locale, "errstr --raw --utf8 2", 2, ""},
  };
  for (const auto &c : cases) {
    Ran r = zu(c.args, "", c.env);
    EXPECT_EQ(r.status, c.status) << c.env << " " << c.args << ": " << r.err;
    // rfind(x, 0) == 0 is a prefix test that looks only at position 0.
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.env << " " << c.args << ": " << r.out;
  }
  // In the ASCII locale the refusal points the user at --utf8.
  EXPECT_NE(zu("errstr 2", "", ascii_locale).err.find("--utf8"), std::string::npos);
  // The test expects the name and the number 111 to give the same text under --sockets.
  Ran named = zu("errstr --sockets ECONNREFUSED", "", utf8_locale);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, zu("errstr --sockets 111", "", utf8_locale).out);
}

// ---- hex ----------------------------------------------------------------------------

std::string upper_hex(const std::string &bytes) {
  // Two uppercase digits per byte, high half first. For 0x5A, 0x5A >> 4 is 5 and 0x5A & 15 is 10,
  // giving "5A". The unsigned char loop variable keeps bytes above 0x7F from indexing below the
  // table.
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Pieces of standard input meet inside a pair of digits, inside a run of
// blanks and between the digits of a pair split by a line end.
TEST_F(ZuFileTextTest, HexStreamsAcrossPiecesOfStandardInput) {
  // A fixed seed makes the same bytes every run, so a failure can be repeated.
  std::mt19937 random(7);
  // 300 KiB and 3 bytes is large enough that standard input arrives in many pieces, which is what
  // the test needs.
  std::string bytes(300 * 1024 + 3, '\0');
  // Keeps the low byte of each 32-bit random value.
  for (auto &b : bytes) b = static_cast<char>(random());
  std::string hex = upper_hex(bytes);
  Ran encoded = zu("hex encode -", bytes);
  ASSERT_EQ(encoded.status, 0);
  EXPECT_EQ(encoded.out, hex + "\n");
  // Because 61 is odd, every other line ends between the two digits of a pair. Each line is
  // followed by a space, a CR, an LF and a tab, all of which the decoder must skip.
  std::string laid_out;  // 61 digits a line: pairs straddle the line ends
  for (size_t i = 0; i < hex.size(); i += 61) laid_out += hex.substr(i, 61) + " \r\n\t";
  Ran decoded = zu("hex decode -", laid_out);
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  // Comparing with == inside EXPECT_TRUE keeps gtest from printing 300 KiB on failure; only the
  // size is shown.
  EXPECT_TRUE(decoded.out == bytes) << decoded.out.size();

  struct Case {
    std::string input;
    int status;
    std::string out;
    std::string err;
  };
  // 200000 'A' are 100000 pairs of "AA", each one byte 0xAA. The expected output proves those
  // bytes were written before the fault. In "4G" the '4' is byte 200001 and 'G' is byte 200002,
  // counted from 1. In "414", "41" gives 'A' and a lone 4 is left over.
  std::string before(200000, 'A');
  const std::vector<Case> cases = {
      {before + "4G", 1, std::string(100000, '\xaa'), "not a hex digit: 'G' at byte 200002"},
      {before + "414", 1, std::string(100000, '\xaa') + "A", "odd number of hex digits"},
      {"", 0, "", ""},
  };
  for (const auto &c : cases) {
    Ran r = zu("hex decode -", c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.out == c.out) << r.out.size();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// A stream that cannot be written stops with the cause, as cat does.
TEST_F(ZuFileTextTest, HexStreamOnAFullDiskFails) {
  // Every write to /dev/full fails with ENOSPC.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string big = path("big"), hex = path("big.hex"), err = path("err");
  // 1 MiB encodes to 2 MiB of digits.
  std::ofstream(big, std::ios::binary) << std::string(1 << 20, 'x');
  // 2 MiB of '7' is an even number of valid digits, so decoding fails only on writing.
  std::ofstream(hex, std::ios::binary) << std::string(2 << 20, '7');
  for (const std::string &args : {"hex encode - <" + big, "hex decode - <" + hex}) {
    int raw =
        std::system((zudiri_test::zu_program() + " " + args + " >/dev/full 2>" + err).c_str());
    // A signal gives -1, so only a normal exit with status 1 passes.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args;
    // The message must be all of standard error, once.
    EXPECT_EQ(read_file(err), "zu: write error: No space left on device\n") << args;
  }
}

// 64 MB through zu hex under a 64 MiB address-space limit: only streaming
// gets through.
TEST_F(ZuFileTextTest, HexStaysInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // The address-space limit below would stop a sanitized build whatever zu did.
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
#endif
  // feed makes the input, args runs zu, and tail is the expected last 6 bytes of the output.
  struct Case {
    std::string feed, args, tail;
  };
  // 64000000 zero bytes encode to 128000000 '0' digits, ending "00000\n". 64000000 '7' digits
  // decode to 32000000 bytes of 0x77, which is 'w', with no newline after decoded output.
  const std::vector<Case> cases = {
      {"head -c 64000000 /dev/zero", "hex encode -", "00000\n"},
      {"head -c 64000000 /dev/zero | tr \"\\0\" 7", "hex decode -", "wwwwww"},
  };
  for (const auto &c : cases) {
    std::string out = path("tail"), err = path("err");
    // ulimit -v 65536 is in KiB, so 64 MiB, less than the 128 MB a whole-buffer encode would need.
    // pipefail makes a zu failure show in the status even though tail is last in the pipe.
    std::string line = "bash -c 'set -o pipefail; ulimit -v 65536; " + c.feed + " | " +
                       zudiri_test::zu_program() + " " + c.args + " | tail -c 6 >" + out + "' 2>" +
                       err;
    int raw = std::system(line.c_str());
    // Standard error of the whole bash line explains a failure.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << c.args << ": " << read_file(err);
    EXPECT_EQ(read_file(out), c.tail) << c.args;
  }
}

}  // namespace
