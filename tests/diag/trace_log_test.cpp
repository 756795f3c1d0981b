/*
 * Tests zoFileLog and zoFileTrace, which append formatted text to a named file. The log puts a
 * date and time before each line and starts over once the file reaches a size limit. The trace
 * only matches its line ends to the file's first line and never starts over. zoInitTrace(0)
 * switches both off, and the fixture's TearDown switches them back on. Other tests hold a lock
 * taken with zoLockFile to show that a writer waits for it for about nine seconds at most, and run
 * child processes against one log to show that no line is lost or torn.
 */
#include "diag/trace_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/scratch_test.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

// 10 × 1024 × 1024 bytes. A log is started over only once its size has reached this, which is
// checked both at the limit and one byte below it.
constexpr int64_t kLimit = 10485760;
// The line end of a file the library starts: the platform's own.
#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif
// Matches exactly one stamped line ending in the platform's line end, so regex_match over a whole
// file also proves the file holds nothing else.
const std::regex kStampedLine(
    R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: started 7)" + kEol);

class TraceLog : public zudiri_test::ScratchTest {
 protected:
  // Tracing is a setting shared across the process. Turning it on again after each test keeps one
  // test's switch-off from silencing the tests that follow.
  void TearDown() override { zoInitTrace(1); }
  const fs::path &dir_ = scratch_.root();
};

TEST_F(TraceLog, LogLineHasTheStampAndThePlatformsLineEnd) {
  fs::path log = dir_ / "app.log";
  zoFileLog(log.string().c_str(), "started %d\n", 7);
  std::string text = zudiri_test::read_file(log);
  EXPECT_TRUE(std::regex_match(text, kStampedLine)) << text;
  zoFileLog(log.string().c_str(), "started %d\n", 7);
  // A second line of the same length doubles the file, which shows that the log appends rather
  // than overwriting.
  EXPECT_EQ(zudiri_test::read_file(log).size(), 2 * text.size());
}

struct LineEnds {
  std::vector<const char *> pieces;
  const char *expected;
};

class TraceLineEnds : public TraceLog, public ::testing::WithParamInterface<LineEnds> {};

// A file whose first line ends in CR LF gets CR LF for each line feed; one
// whose first line ends in LF gets the text as it is.
TEST_P(TraceLineEnds, FollowTheFilesFirstLine) {
  // "first\r\n" is 7 bytes and "first\n" is 6, and the expected text below is chosen by that size.
  for (std::string first : {"first\r\n", "first\n"}) {
    fs::path trace = dir_ / "trace.txt";
    // Written in binary so that the platform does not change the line end being tested.
    std::ofstream(trace, std::ios::binary) << first;
    std::string as_is = first;
    for (const char *piece : GetParam().pieces) {
      // Passing the piece as an argument to "%s" keeps any '%' in it from being read as a format.
      zoFileTrace(trace.string().c_str(), "%s", piece);
      as_is += piece;
    }
    EXPECT_EQ(zudiri_test::read_file(trace),
              first.size() == 7 ? first + GetParam().expected : as_is)
        << first;
  }
}

// The conversion looks only inside one call's text. "kept\r\n" keeps its single CR, but a CR
// ending one call does not cover an LF that starts the next, giving "cr\r\r\n". A CR on its own is
// left alone.
INSTANTIATE_TEST_SUITE_P(Texts, TraceLineEnds,
                         ::testing::Values(LineEnds{{"a\nb\n"}, "a\r\nb\r\n"},
                                           LineEnds{{"\n\n"}, "\r\n\r\n"},
                                           LineEnds{{"kept\r\n"}, "kept\r\n"},
                                           LineEnds{{"cr\r", "\n"}, "cr\r\r\n"},
                                           LineEnds{{"one", "two\n"}, "onetwo\r\n"},
                                           LineEnds{{"lone\rcr"}, "lone\rcr"}));

// The log adds no line end of its own: without one, the next stamp follows on the same line.
TEST_F(TraceLog, LinesWithoutLineEndRunTogether) {
  fs::path log = dir_ / "app.log";
  zoFileLog(log.string().c_str(), "a");
  zoFileLog(log.string().c_str(), "b");
  EXPECT_TRUE(std::regex_match(zudiri_test::read_file(log),
                               std::regex(R"([0-9/]{10} [0-9:]{8}: a[0-9/]{10} [0-9:]{8}: b)")));
}

// While switched off, nothing is written and no file is even created. A trace file that the
// library creates itself has no first line to follow, so it gets the platform's line end.
TEST_F(TraceLog, SwitchOffWritesAndOpensNothing) {
  fs::path log = dir_ / "app.log";
  fs::path trace = dir_ / "trace.txt";
  zoInitTrace(0);
  zoFileLog(log.string().c_str(), "off\n");
  zoFileTrace(trace.string().c_str(), "off\n");
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(trace));
  zoInitTrace(5);
  zoFileLog(log.string().c_str(), "on\n");
  zoFileTrace(trace.string().c_str(), "on\n");
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(zudiri_test::read_file(trace), "on" + kEol);
}

// Neither function creates a missing folder. Calls with a null log name and an empty trace name
// are made as well, and the test expects each of them to return.
TEST_F(TraceLog, MissingFolderCreatesNothing) {
  fs::path missing = dir_ / "no-such-folder";
  zoFileLog((missing / "app.log").string().c_str(), "x\n");
  zoFileTrace((missing / "trace.txt").string().c_str(), "x\n");
  zoFileLog(nullptr, "x\n");
  zoFileTrace("", "x\n");
  EXPECT_FALSE(fs::exists(missing));
}

// The files are made empty and then zero-filled by resize_file. below.log, one byte short of the
// limit, is still appended to and grows past the limit. at.log, sitting exactly at the limit, is
// emptied first and ends up holding only the new line. The trace, at the same size, just grows by
// "more" (4 bytes) and a line end.
TEST_F(TraceLog, LogStartsOverAtTheLimitTraceNever) {
  fs::path below = dir_ / "below.log";
  fs::path at = dir_ / "at.log";
  fs::path trace = dir_ / "trace.txt";
  std::ofstream(below).close();
  std::ofstream(at).close();
  std::ofstream(trace).close();
  fs::resize_file(below, kLimit - 1);
  fs::resize_file(at, kLimit);
  fs::resize_file(trace, kLimit);
  zoFileLog(below.string().c_str(), "started %d\n", 7);
  zoFileLog(at.string().c_str(), "started %d\n", 7);
  zoFileTrace(trace.string().c_str(), "more\n");
  EXPECT_GT(fs::file_size(below), static_cast<uintmax_t>(kLimit));
  EXPECT_TRUE(std::regex_match(zudiri_test::read_file(at), kStampedLine));
  EXPECT_EQ(fs::file_size(trace), static_cast<uintmax_t>(kLimit) + 4 + kEol.size());
}

// zoLockFile(log, 1) is held here while a writer thread starts. After 300 ms the file is still
// empty, and once the lock is released the writer adds its single stamped line.
TEST_F(TraceLog, WritersWaitForTheLockOnTheFirstBytes) {
  fs::path log = dir_ / "app.log";
  int holder = zoLockFile(log.string().c_str(), 1);
  ASSERT_GE(holder, 0);
  std::thread writer([&] { zoFileLog(log.string().c_str(), "started %d\n", 7); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fs::file_size(log), 0u);
  zoUnLockFile(holder);
  writer.join();
  EXPECT_TRUE(std::regex_match(zudiri_test::read_file(log), kStampedLine));
}

// The lock is never released while the writer waits. The writer must return after waiting between
// 8.5 and 20 seconds, having written its line anyway.
TEST_F(TraceLog, WriterGivesUpWaitingAfterAboutNineSecondsAndWritesAnyway) {
  fs::path log = dir_ / "app.log";
  int holder = zoLockFile(log.string().c_str(), 1);
  ASSERT_GE(holder, 0);
  auto started = std::chrono::steady_clock::now();
  zoFileLog(log.string().c_str(), "started %d\n", 7);
  auto waited = std::chrono::steady_clock::now() - started;
  zoUnLockFile(holder);
  EXPECT_GE(waited, std::chrono::milliseconds(8500));
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_TRUE(std::regex_match(zudiri_test::read_file(log), kStampedLine));
}

// Logs numbered lines as writer p; the argument is "p|lines|limit|log", the
// limit (0 for the usual one) being the size at which the log starts over.
ZUDIRI_CHILD_BODY(log_lines) {
  // The first three fields end at a '|'. The log path is read to the end of the argument, so it
  // may itself contain '|'.
  std::istringstream fields(argument);
  std::string p, lines, limit, log;
  std::getline(fields, p, '|');
  std::getline(fields, lines, '|');
  std::getline(fields, limit, '|');
  std::getline(fields, log);
  // Each child is a separate process, so a limit set here reaches only that child. A limit of 0
  // leaves the usual limit in place.
  if (std::stoll(limit) > 0) zudiri::diag::set_log_size_limit(std::stoll(limit));
  // Reporting ready and then waiting for release lines every child up at the start, so that their
  // writes overlap.
  channel.ready();
  channel.wait_release();
  // Every line has the same shape: a one-digit writer number, a four-digit line number and a fixed
  // tail, which whole_lines relies on.
  for (int i = 0; i < std::stoi(lines); ++i)
    zoFileLog(log.c_str(), "writer %d line %04d %s\n", std::stoi(p), i,
              "abcdefghijklmnopqrstuvwxyz");
  return 0;
}

// Runs `processes` children that each log `lines` numbered lines to `log`,
// all starting together.
void log_from_processes(const fs::path &log, int processes, int lines, int64_t limit = 0) {
  // Every child is created before any of them is released, so all of them start writing together.
  std::vector<std::unique_ptr<zudiri_test::Child>> children;
  for (int p = 0; p < processes; ++p)
    children.push_back(std::make_unique<zudiri_test::Child>(
        "log_lines", std::to_string(p) + "|" + std::to_string(lines) + "|" + std::to_string(limit) +
                         "|" + log.string()));
  for (auto &child : children) child->release();
  for (auto &child : children) EXPECT_EQ(child->exit_code(), 0);
}

// Splits a log into its lines, checking that each is whole; answers the
// line numbers per writer in file order.
std::map<int, std::vector<int>> whole_lines(const std::string &text) {
  static const std::regex line(
      R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: writer ([0-9]) line ([0-9]{4}) abcdefghijklmnopqrstuvwxyz)");
  std::map<int, std::vector<int>> seen;
  size_t start = 0;
  // Walks the text one kEol at a time. A tail with no line end counts as a cut line, which fails
  // the test and stops the walk.
  while (start < text.size()) {
    size_t end = text.find(kEol, start);
    EXPECT_NE(end, std::string::npos) << "cut line at " << start;
    if (end == std::string::npos) break;
    std::smatch m;
    std::string one = text.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(one, m, line)) << "bad line: " << one;
    // m stays empty when a line does not match, so a bad line is reported without recording a
    // number.
    if (!m.empty()) seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
    start = end + kEol.size();
  }
  return seen;
}

// 8 writers × 1000 lines each. Every writer's numbers must appear complete and in order, 0 to 999.
TEST_F(TraceLog, EightProcessesLoseNoLine) {
  fs::path log = dir_ / "shared.log";
  log_from_processes(log, 8, 1000);
  auto seen = whole_lines(zudiri_test::read_file(log));
  ASSERT_EQ(seen.size(), 8u);
  for (auto &[writer, numbers] : seen) {
    ASSERT_EQ(numbers.size(), 1000u) << "writer " << writer;
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(numbers[i], i) << "writer " << writer;
  }
}

// The 8,000 lines far exceed 64 KiB, so the log starts over many times. What remains must be
// smaller than the limit plus one line (the 100-byte margin). Every line in it must be whole, and
// each writer's numbers must run on with no gap. Fewer than 8,000 lines remaining shows that
// starting over did drop earlier lines.
TEST_F(TraceLog, CrossingTheLimitStartsOverWithAWholeLine) {
  fs::path log = dir_ / "shared.log";
  // A small limit lets 8,000 lines cross it many times.
  log_from_processes(log, 8, 1000, 64 * 1024);
  std::string text = zudiri_test::read_file(log);
  EXPECT_LT(text.size(), 64u * 1024u + 100u);
  auto seen = whole_lines(text);
  size_t total = 0;
  for (auto &[writer, numbers] : seen) {
    total += numbers.size();
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
  }
  EXPECT_GT(total, 0u);
  EXPECT_LT(total, 8000u);
}

}  // namespace
