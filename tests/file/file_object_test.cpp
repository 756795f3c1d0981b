// The file object: its slots, end-of-file rules, line writing, searching
// and the open/close life cycle, on real files in a fresh directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/scratch_test.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

// Fixture holding at most one file object per test, kept in file_ so that TearDown frees it even
// when an assertion ends the test early.
class FileObjectTest : public zudiri_test::ScratchTest {
 protected:
  // Runs after failed assertions too. A test that already freed the object left file_ null,
  // because zoFreeFile nulls the pointer it is given, and a null pointer here does nothing.
  void TearDown() override { zoFreeFile(&file_); }

  // Opens `content` as a fresh file for reading and writing.
  ZoFile *open_with(const std::string &content, const char *mode = "r+b") {
    // make writes the content into the scratch directory and returns its path. Storing the object
    // in file_ before returning lets TearDown free it even if the caller's ASSERT then fails.
    file_ = zoNewFile(make("data.bin", content).c_str(), mode);
    return file_;
  }

  // A reference into the base's scratch_, which is built before this member, so it names the root
  // for the whole test.
  const fs::path &dir_ = scratch_.root();
  ZoFile *file_ = nullptr;
};

// Three outcomes of zoNewFile are checked. A missing file in a read mode fails with ENOENT within
// a second, so it is not waited on. A write mode creates the file. A null or empty name is
// refused.
TEST_F(FileObjectTest, NewFileOpensExistingCreatesWithWriteModeAndRefusesMissing) {
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(zoNewFile(path("missing").c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  file_ = zoNewFile(path("created").c_str(), "w+b");
  ASSERT_NE(file_, nullptr);
  EXPECT_TRUE(fs::exists(path("created")));
  // The object keeps its own copy of the name, starts with deleteOnClose off and has no read
  // buffer until ReadAll makes one.
  EXPECT_STREQ(file_->path, path("created").c_str());
  EXPECT_EQ(file_->deleteOnClose, 0);
  EXPECT_EQ(file_->readBuffer, nullptr);

  EXPECT_EQ(zoNewFile(nullptr, "rb"), nullptr);
  EXPECT_EQ(zoNewFile("", "w+b"), nullptr);
}

// Storage is filled with 0xAB so that any byte zoInitFile wrote would show. A refused empty or
// null name must leave every byte untouched.
TEST_F(FileObjectTest, InitWithEmptyNameLeavesStorageAlone) {
  ZoFile storage;
  std::memset(&storage, 0xAB, sizeof storage);
  EXPECT_EQ(zoInitFile(&storage, "", "rb"), -1);
  EXPECT_EQ(zoInitFile(&storage, nullptr, "rb"), -1);
  const auto *bytes = reinterpret_cast<const unsigned char *>(&storage);
  for (size_t i = 0; i < sizeof storage; ++i) ASSERT_EQ(bytes[i], 0xAB) << "byte " << i;
}

// zoInitFile fills storage the caller owns, so the object is ended through its own Close slot
// instead of zoFreeFile. Close clears both stream and readBuffer.
TEST_F(FileObjectTest, CallerStorageIsClosedWithTheCloseSlot) {
  ZoFile storage;
  ASSERT_EQ(zoInitFile(&storage, make("a.txt", "abc").c_str(), "rb"), 0);
  EXPECT_STREQ(storage.ReadAll(&storage), "abc");
  EXPECT_EQ(storage.Close(&storage), 0);
  EXPECT_EQ(storage.stream, nullptr);
  EXPECT_EQ(storage.readBuffer, nullptr);
  // A closed object answers with failures instead of touching a stream.
  char buffer[4];
  EXPECT_EQ(storage.Read(&storage, buffer, 4), -1);
  EXPECT_EQ(storage.GetChar(&storage), -1);
  EXPECT_EQ(storage.Gets(&storage, buffer, 4), nullptr);
  EXPECT_EQ(storage.ReadAll(&storage), nullptr);
  EXPECT_EQ(storage.Puts(&storage, "x"), -1);
  EXPECT_EQ(storage.GetSize(&storage), -1);
  EXPECT_EQ(storage.Find(&storage, "a"), -1);
  // Closing an object that is already closed reports success.
  EXPECT_EQ(storage.Close(&storage), 0);
}

// Close writes what the stream still buffers; when that fails the data is
// lost, and Close says so.
TEST_F(FileObjectTest, CloseReportsBufferedDataItCouldNotWrite) {
  // /dev/full takes writes into the stdio buffer but fails the flush with ENOSPC, which drives
  // Close down its error path.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ZoFile storage;
  ASSERT_EQ(zoInitFile(&storage, "/dev/full", "wb"), 0);
  // Puts counts the 4 bytes because they reached only the stream's buffer. The failure shows only
  // when Close flushes.
  EXPECT_EQ(storage.Puts(&storage, "lost"), 4);  // still in the buffer
  errno = 0;
  EXPECT_EQ(storage.Close(&storage), -1);
  EXPECT_EQ(errno, ENOSPC);
  // The stream is released even though the flush failed, so the second Close finds nothing open
  // and returns 0.
  EXPECT_EQ(storage.stream, nullptr);
  EXPECT_EQ(storage.Close(&storage), 0);  // nothing left to close
}

// Every reader returns what it gets on the read that reaches the end, then
// reports the end once, until a seek clears the indicator.
struct ReaderCase {
  const char *name;
  std::function<int(ZoFile *)> read;  // bytes got, or -1 for "end"
  int first;
};

class FileObjectReaderTest : public FileObjectTest,
                             public ::testing::WithParamInterface<ReaderCase> {};

// Read and Gets get all 4 bytes on the first call and IsEOF is already 1, so the loop body never
// runs. GetChar returns 1 for b, c and d in turn, then a fifth call gives -1 and IsEOF turns 1.
// Either way the next read is -1, and after SeekToBegin the first count comes back.
TEST_P(FileObjectReaderTest, EndIsReportedOnTheReadAfterTheOneThatReachedIt) {
  const ReaderCase &c = GetParam();
  ASSERT_NE(open_with("abcd"), nullptr);
  // Drain what the reader gets before the end.
  int got = c.read(file_);
  EXPECT_EQ(got, c.first);
  while (got > 0 && file_->IsEOF(file_) == 0) got = c.read(file_);
  EXPECT_EQ(file_->IsEOF(file_), 1);
  EXPECT_EQ(c.read(file_), -1);
  // Seeking back to the start clears the end indicator, so the read below starts over and gets
  // first again.
  EXPECT_EQ(file_->SeekToBegin(file_), 0);
  EXPECT_EQ(file_->IsEOF(file_), 0);
  EXPECT_EQ(c.read(file_), c.first);
}

// The last lambda turns each case's name into the generated test's name.
INSTANTIATE_TEST_SUITE_P(Readers, FileObjectReaderTest,
                         ::testing::Values(ReaderCase{"Read",
                                                      [](ZoFile *f) {
                                                        char buffer[10];
                                                        return f->Read(f, buffer, 10);
                                                      },
                                                      4},
                                           ReaderCase{"Gets",
                                                      [](ZoFile *f) {
                                                        char buffer[10];
                                                        char *line = f->Gets(f, buffer, 10);
                                                        // Gets returns null at the end. Otherwise the line's
                                                        // length counts as the bytes got, 4 for "abcd",
                                                        // which has no line feed.
                                                        return line == nullptr
                                                                   ? -1
                                                                   : static_cast<int>(
                                                                         std::strlen(line));
                                                      },
                                                      4},
                                           ReaderCase{"GetChar",
                                                      [](ZoFile *f) {
                                                        int c = f->GetChar(f);
                                                        // GetChar gives a byte value of zero or more, or a
                                                        // negative value at the end. These are mapped to 1
                                                        // or -1 to fit ReaderCase.
                                                        return c < 0 ? -1 : 1;
                                                      },
                                                      1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The byte 0xff comes back as 255 rather than a negative value, so it can't be mistaken for the
// end. A NUL comes back as 0, and the third call, past both bytes, gives -1.
TEST_F(FileObjectTest, GetCharGivesBytesAsUnsigned) {
  ASSERT_NE(open_with(std::string("\xff\x00", 2)), nullptr);
  EXPECT_EQ(file_->GetChar(file_), 255);
  EXPECT_EQ(file_->GetChar(file_), 0);
  EXPECT_EQ(file_->GetChar(file_), -1);
}

// result is what PutLine returns. written is the exact file content after the object is freed.
struct PutLineCase {
  const char *name;
  const char *text;
  int32_t result;
  std::string written;
};

class FileObjectPutLineTest : public FileObjectTest,
                              public ::testing::WithParamInterface<PutLineCase> {};

// The object is freed before the file is read back, so its buffered bytes are on disk for
// read_file.
TEST_P(FileObjectPutLineTest, AddsCarriageReturnLineFeedUnlessTheTextEndsInLineFeed) {
  const PutLineCase &c = GetParam();
  file_ = zoNewFile(path("out.txt").c_str(), "w+b");
  ASSERT_NE(file_, nullptr);
  EXPECT_EQ(file_->PutLine(file_, c.text), c.result);
  zoFreeFile(&file_);
  EXPECT_EQ(zudiri_test::read_file(path("out.txt")), c.written);
}

// "abc" gives 3 bytes plus 2 for CR LF, which is 5. Text already ending in a line feed is written
// as it is, 4. Empty or null text writes only CR LF, 2. A line feed inside the text does not count
// as its end.
INSTANTIATE_TEST_SUITE_P(Texts, FileObjectPutLineTest,
                         ::testing::Values(PutLineCase{"Plain", "abc", 5, "abc\r\n"},
                                           PutLineCase{"EndsInLineFeed", "abc\n", 4, "abc\n"},
                                           PutLineCase{"Empty", "", 2, "\r\n"},
                                           PutLineCase{"Null", nullptr, 2, "\r\n"},
                                           PutLineCase{"LineFeedInside", "a\nb", 5, "a\nb\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Tell must equal the sum of the counts: 4 + 0 + 3 + 6 + 1 + 0 + 1 = 15. The file read back holds
// exactly those 15 bytes.
TEST_F(FileObjectTest, WritersReturnTheirCounts) {
  file_ = zoNewFile(path("out.txt").c_str(), "w+b");
  ASSERT_NE(file_, nullptr);
  EXPECT_EQ(file_->Puts(file_, "head"), 4);
  EXPECT_EQ(file_->Puts(file_, ""), 0);
  // Write takes an explicit length, so both embedded NULs are written. A negative length is
  // refused with -1 and adds nothing to the 15 bytes.
  EXPECT_EQ(file_->Write(file_, "\0x\0", 3), 3);
  EXPECT_EQ(file_->Write(file_, "x", -1), -1);
  // 42 and "z" format to "[42|z]", which is 6 bytes.
  EXPECT_EQ(file_->Printf(file_, "[%d|%s]", 42, "z"), 6);
  EXPECT_EQ(file_->Printf(file_, "%c", 0), 1);  // a formatted NUL is written too
  EXPECT_EQ(file_->Printf(file_, "%s", ""), 0);
  EXPECT_EQ(file_->PutChar(file_, 'Q'), 'Q');
  EXPECT_EQ(file_->Tell(file_), 15);
  zoFreeFile(&file_);
  // The expected text is built with an explicit length because its NULs would end a C string
  // early.
  EXPECT_EQ(zudiri_test::read_file(path("out.txt")), std::string("head\0x\0[42|z]\0Q", 15));
}

struct FindCase {
  const char *name;
  std::string content;
  // The test seeks here before calling Find and expects Tell to give it back afterwards.
  int32_t start;  // position before the search
  std::string text;
  // -1 when the text is not found or is refused.
  int32_t offset;  // from the start position
};

class FileObjectFindTest : public FileObjectTest, public ::testing::WithParamInterface<FindCase> {};

// Find matches without regard to case and reports the offset from the current position, or -1. It
// must leave both the position and the end indicator as they were.
TEST_P(FileObjectFindTest, FindsIgnoringCaseWithoutMovingTheFile) {
  const FindCase &c = GetParam();
  ASSERT_NE(open_with(c.content), nullptr);
  ASSERT_EQ(file_->Seek(file_, c.start, 0), 0);
  EXPECT_EQ(file_->Find(file_, c.text.c_str()), c.offset);
  EXPECT_EQ(file_->Tell(file_), c.start);
  EXPECT_EQ(file_->IsEOF(file_), 0);
}

// Traces of the cases: "LOG" in "xxLog" is at 2. "aab" in "aaab" is at 1, so a partial match at 0
// does not skip the real start. "abc" against "xxab" runs off the end and gives -1. From position
// 1 in "log..log", the second "log" at 5 is offset 4. An empty text gives -1. A 257-byte text is
// still found at offset 1, while 258 bytes is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, FileObjectFindTest,
    ::testing::Values(
        FindCase{"MixedCase", "xxLog", 0, "LOG", 2}, FindCase{"AtThePosition", "abc", 0, "ABC", 0},
        FindCase{"OneCharacter", "xyzYz", 0, "Y", 1},
        FindCase{"OnlyFirstCharacterOccurs", "xxLoxx", 0, "log", -1},
        FindCase{"Absent", "abcdef", 0, "q", -1}, FindCase{"Overlapping", "aaab", 0, "aab", 1},
        FindCase{"RunsIntoTheEnd", "xxab", 0, "abc", -1},
        FindCase{"EndsAtTheEnd", "xxab", 0, "ab", 2},
        FindCase{"FromAMiddlePosition", "log..log", 1, "LOG", 4},
        FindCase{"BeforeThePositionIsNotSeen", "log....", 1, "log", -1},
        FindCase{"EmptyText", std::string("a\0b", 3), 0, "", -1},
        FindCase{"LongestAccepted", "x" + std::string(257, 'k'), 0, std::string(257, 'K'), 1},
        FindCase{"BeyondTheWindowIsRefused", "x" + std::string(258, 'k'), 0, std::string(258, 'k'),
                 -1}),
    [](const auto &info) { return std::string(info.param.name); });

// ReadAll reads from the current position to the end into readBuffer, which the object owns, and
// returns that same buffer.
TEST_F(FileObjectTest, ReadAllReadsFromThePositionIntoTheObjectsBuffer) {
  ASSERT_NE(open_with("abc"), nullptr);
  const char *all = file_->ReadAll(file_);
  ASSERT_NE(all, nullptr);
  EXPECT_STREQ(all, "abc");
  EXPECT_EQ(all, file_->readBuffer);
  // Nothing is left to read: a buffer of zeros, an empty text.
  all = file_->ReadAll(file_);
  ASSERT_NE(all, nullptr);
  EXPECT_STREQ(all, "");
  // After a seek to 1, only the rest, "bc", is read.
  ASSERT_EQ(file_->Seek(file_, 1, 0), 0);
  EXPECT_STREQ(file_->ReadAll(file_), "bc");
}

// Open switches an open object to another file. ReadAll of the empty file gives null and leaves
// readBuffer pointing at the earlier buffer.
TEST_F(FileObjectTest, ReadAllOfAnEmptyFileIsNullAndKeepsTheOldBuffer) {
  ASSERT_NE(open_with("xy"), nullptr);
  const char *old = file_->ReadAll(file_);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(file_->Open(file_, make("empty", "").c_str(), "rb"), 0);
  EXPECT_EQ(file_->ReadAll(file_), nullptr);
  EXPECT_EQ(file_->readBuffer, old);
}

// A GetSize slot that answers 2 makes ReadAll return only "ab". ReadAll therefore sizes its read
// through the slot, so replacing a slot changes the other methods that call it.
TEST_F(FileObjectTest, ReadAllAsksTheGetSizeSlot) {
  ASSERT_NE(open_with("abcdef"), nullptr);
  file_->GetSize = [](ZoFile *) -> int32_t { return 2; };
  EXPECT_STREQ(file_->ReadAll(file_), "ab");
}

// Bytes can wait in the stream's buffer, so before Flush GetSize may report fewer than 10. After
// Flush it must be exactly 10.
TEST_F(FileObjectTest, GetSizeCountsOnlyWhatReachedTheSystem) {
  file_ = zoNewFile(path("out.bin").c_str(), "w+b");
  ASSERT_NE(file_, nullptr);
  EXPECT_EQ(file_->Write(file_, "0123456789", 10), 10);
  EXPECT_LE(file_->GetSize(file_), 10);
  EXPECT_EQ(file_->Flush(file_), 0);
  EXPECT_EQ(file_->GetSize(file_), 10);
  EXPECT_EQ(file_->SeekToEnd(file_), 0);
  EXPECT_EQ(file_->Tell(file_), 10);
  // GetFileNo gives the descriptor under the open stream, which is never negative.
  EXPECT_GE(file_->GetFileNo(file_), 0);
}

// Opening a second file closes the first without honouring deleteOnClose, so data.bin stays. path
// then names the new file.
TEST_F(FileObjectTest, OpenOfAnotherFileClosesTheFirstWithoutRemovingIt) {
  ASSERT_NE(open_with("first"), nullptr);
  file_->deleteOnClose = 1;
  ASSERT_EQ(file_->Open(file_, make("second", "2nd").c_str(), "rb"), 0);
  EXPECT_STREQ(file_->path, path("second").c_str());
  EXPECT_TRUE(fs::exists(path("data.bin")));
  EXPECT_STREQ(file_->ReadAll(file_), "2nd");
  // A failed open leaves the object closed, the path naming the last success.
  EXPECT_EQ(file_->Open(file_, path("missing").c_str(), "rb"), -1);
  EXPECT_EQ(file_->stream, nullptr);
  EXPECT_STREQ(file_->path, path("second").c_str());
}

TEST_F(FileObjectTest, DeleteOnCloseDecidesWhetherTheFileStays) {
  // With flag 0 the file stays after zoFreeFile; with 1 it is removed. In both cases the caller's
  // pointer is set to null.
  for (int32_t flag : {0, 1}) {
    std::string name = make("marked", "x");
    file_ = zoNewFile(name.c_str(), "rb");
    ASSERT_NE(file_, nullptr);
    file_->deleteOnClose = flag;
    zoFreeFile(&file_);
    EXPECT_EQ(file_, nullptr);
    EXPECT_EQ(fs::exists(name), flag == 0) << "deleteOnClose " << flag;
  }
  // zoFreeFile accepts both a pointer to null and a null pointer.
  zoFreeFile(&file_);  // already NULL: nothing happens
  zoFreeFile(nullptr);
}

// The longest accepted name is ZO_MAX_PATH - 1 bytes, which leaves room for the terminating NUL.
// The base is kept under 100 bytes so the 'n' filler makes up the rest. One byte more is refused
// at once with ENAMETOOLONG, and nothing is created.
TEST_F(FileObjectTest, NamesOfTheFullPathLengthAreRefused) {
  std::string base = dir_.string() + "/";
  ASSERT_LT(base.size(), 100u);
  std::string longest = base + std::string(ZO_MAX_PATH - 1 - base.size(), 'n');
  file_ = zoNewFile(longest.c_str(), "w+b");
  ASSERT_NE(file_, nullptr);
  EXPECT_STREQ(file_->path, longest.c_str());
  zoFreeFile(&file_);

  std::string too_long = longest + "n";
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(zoNewFile(too_long.c_str(), "w+b"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(too_long));
}

// A refused access is not retried: the open fails with EACCES within a second. On Windows the
// refusal comes from opening a folder for writing. Elsewhere it comes from a file with no
// permission bits, and the test is skipped for root.
TEST_F(FileObjectTest, RefusedAccessFailsAtOnce) {
  std::string name = make("locked", "x");
#ifdef _WIN32  // the system refuses a folder opened as a file
  name = scratch_.mkdir("folder");
  const char *mode = "w+b";
#else
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not hold back root";
  fs::permissions(name, fs::perms::none);
  const char *mode = "rb";
#endif
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(zoNewFile(name.c_str(), mode), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// Waiting cannot mend a name the system refuses to follow either.
TEST_F(FileObjectTest, NamesTheSystemCannotFollowFailAtOnce) {
  // Each name is refused for its form: a plain file used as a folder, or a single 256-byte
  // component. Each must fail with the listed errno in under a second.
  std::string plain = make("plain", "x");
  struct Case {
    std::string name;
    int error;
  };
#ifdef _WIN32  // Windows finds no such file
  std::vector<Case> cases = {{plain + "/child", ENOENT}, {std::string(256, 'n'), ENOENT}};
#else
  std::vector<Case> cases = {{plain + "/child", ENOTDIR}, {std::string(256, 'n'), ENAMETOOLONG}};
#endif
#ifndef _WIN32  // links that lead round in a circle
  // Two links name each other, so following either never ends, and the system answers ELOOP.
  fs::create_symlink("loop-b", path("loop-a"));
  fs::create_symlink("loop-a", path("loop-b"));
  cases.push_back({path("loop-a"), ELOOP});
#endif
  for (const Case &c : cases) {
    auto started = std::chrono::steady_clock::now();
    // errno is cleared so a value left from an earlier case can't satisfy the check.
    errno = 0;
    EXPECT_EQ(zoNewFile(c.name.c_str(), "rb"), nullptr) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.name;
  }
}

#ifndef _WIN32  // Windows refuses a folder opened as a file (above)
// What waiting cannot mend ends the open at once: a folder, a mode the
// runtime refuses.
struct HopelessOpen {
  const char *mode;
  int error;
};
class FileObjectHopelessOpenTest : public FileObjectTest,
                                   public ::testing::WithParamInterface<HopelessOpen> {};

// A folder opened with "w+b" must give EISDIR, and the mode "zz" must give EINVAL. Both must fail
// well within the 5-second limit.
TEST_P(FileObjectHopelessOpenTest, GivesUpWithoutWaiting) {
  fs::create_directory(path("folder"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(zoNewFile(path("folder").c_str(), GetParam().mode), nullptr);
  EXPECT_EQ(errno, GetParam().error);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Causes, FileObjectHopelessOpenTest,
                         ::testing::Values(HopelessOpen{"w+b", EISDIR},
                                           HopelessOpen{"zz", EINVAL}));

// A busy file is tried again until it is free: a program's file cannot be
// opened for writing while the program runs (ETXTBSY), and opens once it
// has ended.
TEST_F(FileObjectTest, BusyFileOpensOnceFreed) {
  // A copy of sleep runs as the child. Opening its program file for update while it runs meets
  // ETXTBSY, so zoNewFile has to keep trying until the child ends.
  std::string program = path("busy");
  fs::copy_file("/bin/sleep", program);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The argument "1" makes the child sleep for one second. _exit(127) is reached only if exec
    // fails, and it ends the child without running the test's cleanup.
    execl(program.c_str(), "busy", "1", static_cast<char *>(nullptr));
    _exit(127);
  }
  // Until the child has mapped the program, the open may simply succeed.
  for (int i = 0; i < 200 && access(("/proc/" + std::to_string(child) + "/exe").c_str(), F_OK) != 0;
       ++i)
    usleep(5000);
  ZoFile *file = zoNewFile(program.c_str(), "r+b");
  int status = 0;
  // The child is reaped before the assertion, so it is not left behind even when the open failed.
  waitpid(child, &status, 0);
  ASSERT_NE(file, nullptr) << std::strerror(errno);
  zoFreeFile(&file);
}
#endif

}  // namespace

namespace {

// A program the caller starts inherits none of the file objects' files.
class FileObjectModeTest : public ::testing::TestWithParam<const char *> {};

// Each listed mode, read, update, write and append, must give a descriptor marked FD_CLOEXEC. On
// Windows it must give a handle without HANDLE_FLAG_INHERIT.
TEST_P(FileObjectModeTest, DescriptorIsNotInherited) {
  // The suite does not derive from the fixture, so the test makes its own scratch directory.
  zudiri_test::ScratchDir scratch;
  std::string name = scratch.write("data.bin", "text");
  ZoFile *file = zoNewFile(name.c_str(), GetParam());
  ASSERT_NE(file, nullptr);
#ifdef _WIN32
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(file->GetFileNo(file))),
                                   &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
#else
  int flags = ::fcntl(file->GetFileNo(file), F_GETFD);
  EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0) << flags;
#endif
  zoFreeFile(&file);
}

INSTANTIATE_TEST_SUITE_P(Modes, FileObjectModeTest,
                         ::testing::Values("rb", "r", "r+b", "w+b", "ab", "a+"));

}  // namespace
