// Copying and moving: contents, keep-existing, and above all that a failed
// copy never costs the old target or the source. Permission bits, links and
// full disks are in tests/unix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "../support/scratch_dir.h"
#include "copy_fixture.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

using CopyFileTest = copy_test::CopyFileFixture;

// The parameter is the size of the file in bytes.
class CopySizeTest : public CopyFileTest, public ::testing::WithParamInterface<size_t> {};

// The sizes around 4096 sit at the fixture pattern's block boundary, and 3 MiB + 7 spans many
// blocks with a short tail. After the copy the folder must hold exactly source and target, so no
// work file is left behind.
TEST_P(CopySizeTest, TargetReceivesExactlyTheSourceBytes) {
  std::string data = pattern(GetParam());
  std::string source = make("source", data);
  ASSERT_EQ(zoCopyFile(source.c_str(), path("target").c_str(), 0), 0);
  EXPECT_EQ(zudiri_test::read_file(path("target")), data);
  EXPECT_EQ(zudiri_test::read_file(source), data);
  EXPECT_EQ(names(), (std::set<std::string>{"source", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopySizeTest,
                         ::testing::Values(0, 1, 4095, 4096, 4097, 10000, 3 * 1024 * 1024 + 7));

struct KeepCase {
  const char *name;
  bool target_exists;
  // Any nonzero value means keep; the -7 case checks a value other than 1.
  int32_t keep_existing;
  int32_t result;
  const char *target_after;
};

class CopyKeepTest : public CopyFileTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(CopyKeepTest, KeepExistingRefusesOnlyWhenTheTargetExists) {
  const KeepCase &c = GetParam();
  std::string source = make("source", "new contents");
  if (c.target_exists) make("target", "old");
  EXPECT_EQ(zoCopyFile(source.c_str(), path("target").c_str(), c.keep_existing), c.result);
  EXPECT_EQ(zudiri_test::read_file(path("target")), c.target_after);
  EXPECT_EQ(zudiri_test::read_file(source), "new contents");
  EXPECT_EQ(names(), (std::set<std::string>{"source", "target"}));
}

// Only the pairing of a nonzero flag with an existing target fails, answering -1 and leaving
// "old". Every other combination writes the new contents.
INSTANTIATE_TEST_SUITE_P(Flags, CopyKeepTest,
                         ::testing::Values(KeepCase{"KeepAndExists", true, 1, -1, "old"},
                                           KeepCase{"AnyNonZeroKeeps", true, -7, -1, "old"},
                                           KeepCase{"ReplaceExisting", true, 0, 0, "new contents"},
                                           KeepCase{"KeepButAbsent", false, 1, 0, "new contents"},
                                           KeepCase{"ReplaceAbsent", false, 0, 0, "new contents"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A missing source fails in under a second with either flag, so no retry delay is spent, and no
// target is created. A null source and an empty target name also fail.
TEST_F(CopyFileTest, MissingSourceFailsAtOnceAndCreatesNoTarget) {
  for (int32_t keep : {0, 1}) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(zoCopyFile(path("missing").c_str(), path("target").c_str(), keep), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(names().empty());
  }
  EXPECT_EQ(zoCopyFile(nullptr, path("target").c_str(), 0), -1);
  EXPECT_EQ(zoCopyFile(make("source", "x").c_str(), "", 0), -1);
}

// Opening a directory for reading works but reading it fails, and the old target must come through
// that failed copy unchanged.
TEST_F(CopyFileTest, UnreadableSourceOrUnwritableTargetLeavesEverythingAsItWas) {
  fs::create_directory(path("folder"));
  std::string target = make("target", "old");
  // Opening a directory for reading works here; reading it fails.
  EXPECT_EQ(zoCopyFile(path("folder").c_str(), target.c_str(), 0), -1);
  EXPECT_EQ(zudiri_test::read_file(target), "old");
  // A directory as the target, or a target in a missing directory.
  std::string source = make("source", "data");
  // A directory target fails with EISDIR and leaves no work file inside the folder. A target in a
  // missing folder fails, and the set of names shows that nothing new appeared.
  EXPECT_EQ(zoCopyFile(source.c_str(), path("folder").c_str(), 0), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_empty(path("folder")));
  EXPECT_EQ(zoCopyFile(source.c_str(), path("nowhere/target").c_str(), 0), -1);
  EXPECT_EQ(names(), (std::set<std::string>{"folder", "source", "target"}));
}

// When source and target name the same file, the copy answers 0, the 10,000 bytes are intact
// afterwards and no work file remains.
TEST_F(CopyFileTest, CopyOntoItselfKeepsTheContents) {
  std::string data = pattern(10000);
  std::string file = make("same", data);
  EXPECT_EQ(zoCopyFile(file.c_str(), file.c_str(), 0), 0);
  EXPECT_EQ(zudiri_test::read_file(file), data);
  EXPECT_EQ(names(), std::set<std::string>{"same"});
}

TEST_F(CopyFileTest, TargetWithTheLongestNameTheSystemAllows) {
  // A name of 255 bytes is within the path limit when given relative; the
  // work file beside it must not need a longer one.
  std::string source = make("source", "data");
  // The 255-byte name has to be relative to the scratch root. The results are stored and checked
  // only after the old working directory is back.
  fs::path start = fs::current_path();
  fs::current_path(scratch_.root());
  std::string name(255, 'n');
  int32_t copied = zoCopyFile(source.c_str(), name.c_str(), 0);
  int32_t moved = zoMoveFile(name.c_str(), "moved");
  fs::current_path(start);
  EXPECT_EQ(copied, 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(zudiri_test::read_file(path("moved")), "data");
  EXPECT_EQ(names(), (std::set<std::string>{"source", "moved"}));
}

// Moving a file onto itself answers -1, and the contents survive.
TEST_F(CopyFileTest, MoveOntoItselfIsRefusedAndLosesNothing) {
  std::string file = make("same", "keep me");
  EXPECT_EQ(zoMoveFile(file.c_str(), file.c_str()), -1);
  EXPECT_EQ(zudiri_test::read_file(file), "keep me");
}

// The move replaces an existing target, and the set of names shows that the source is gone. A move
// from a missing source then fails and leaves the target as it was.
TEST_F(CopyFileTest, MoveReplacesTheTargetAndRemovesTheSource) {
  std::string source = make("source", "moved");
  std::string target = make("target", "old target");
  ASSERT_EQ(zoMoveFile(source.c_str(), target.c_str()), 0);
  EXPECT_EQ(zudiri_test::read_file(target), "moved");
  EXPECT_EQ(names(), std::set<std::string>{"target"});

  EXPECT_EQ(zoMoveFile(path("missing").c_str(), target.c_str()), -1);
  EXPECT_EQ(zudiri_test::read_file(target), "moved");
}

// NULL names nothing, as "" does, on either side of a move.
struct MissingNameCase {
  const char *name;
  const char *source;  // "file" for the existing file
  const char *target;  // "file" for a fresh name
};

class MoveMissingNameTest : public CopyFileTest,
                            public ::testing::WithParamInterface<MissingNameCase> {};

TEST_P(MoveMissingNameTest, FailsWithNoSuchFileAndTouchesNothing) {
  const MissingNameCase &c = GetParam();
  std::string file = make("file", "stays");
  std::string fresh = path("fresh");
  // Maps "file" to the real path, which is the existing file when used as the source and a fresh
  // name when used as the target. nullptr and "" pass through unchanged. The pointer returned
  // points into file or fresh, both of which outlive the call.
  auto pick = [](const char *given, const std::string &real) {
    return given != nullptr && std::string(given) == "file" ? real.c_str() : given;
  };
  errno = 0;
  // Whichever side is null or empty, the move must answer -1 and set errno to ENOENT.
  EXPECT_EQ(zoMoveFile(pick(c.source, file), pick(c.target, fresh)), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(zudiri_test::read_file(file), "stays");
  // Only "file" remains, so the fresh name was never created and the existing file was neither
  // moved nor removed.
  EXPECT_EQ(names(), std::set<std::string>{"file"});
}

INSTANTIATE_TEST_SUITE_P(Names, MoveMissingNameTest,
                         ::testing::Values(MissingNameCase{"NullSource", nullptr, "file"},
                                           MissingNameCase{"EmptySource", "", "file"},
                                           MissingNameCase{"NullTarget", "file", nullptr},
                                           MissingNameCase{"EmptyTarget", "file", ""},
                                           MissingNameCase{"BothNull", nullptr, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
