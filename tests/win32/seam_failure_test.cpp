// Each kernel call a save, a rewrite, a copy or a tree removal makes on
// Windows is failed in turn, once per run: whatever fails, the old file
// stays whole (or the new one is whole and the call succeeded), no work
// file is left behind, and a failure is reported as -1 with errno set.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "../support/failing_call.h"
#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

using zudiri::sys::SystemCalls;
using zudiri_test::FailingCall;
using zudiri_test::Fault;
using zudiri_test::read_file;
using zudiri_test::ScratchDir;

struct Call {
  const char *name;
  std::function<std::unique_ptr<Fault>(int skip)> fail;
};

template <auto Member>
Call call(const char *name) {
  return {name,
          [](int skip) { return std::make_unique<FailingCall<Member>>(skip, ERROR_DISK_FULL); }};
}

const Call kCalls[] = {
    call<&SystemCalls::CreateFileA>("CreateFileA"),
    call<&SystemCalls::FlushFileBuffers>("FlushFileBuffers"),
    call<&SystemCalls::MoveFileExA>("MoveFileExA"),
    call<&SystemCalls::DeleteFileA>("DeleteFileA"),
    call<&SystemCalls::RemoveDirectoryA>("RemoveDirectoryA"),
};

struct Operation {
  const char *name;
  std::function<void(const ScratchDir &)> prepare;
  std::function<int32_t(const ScratchDir &)> run;
  // The state when the call failed, and when it went through.
  std::function<void(const ScratchDir &)> unchanged, done;
};

const Operation kOperations[] = {
    {"SetProfile", [](const ScratchDir &d) { d.write("profile.ini", "[app]\r\nkey=old\r\n"); },
     [](const ScratchDir &d) {
       return zoSetProfileStr(d.path("profile.ini").c_str(), "app", "key", "new");
     },
     [](const ScratchDir &d) {
       EXPECT_EQ(read_file(d.path("profile.ini")), "[app]\r\nkey=old\r\n");
       EXPECT_EQ(d.names(), std::set<std::string>{"profile.ini"});
     },
     [](const ScratchDir &d) {
       EXPECT_EQ(read_file(d.path("profile.ini")), "[app]\r\nkey=new\r\n");
       EXPECT_EQ(d.names(), std::set<std::string>{"profile.ini"});
     }},
    {"Copy",
     [](const ScratchDir &d) {
       d.write("source", "new");
       d.write("target", "old");
     },
     [](const ScratchDir &d) {
       return zoCopyFile(d.path("source").c_str(), d.path("target").c_str(), 0);
     },
     [](const ScratchDir &d) {
       EXPECT_EQ(read_file(d.path("target")), "old");
       EXPECT_EQ(d.names(), (std::set<std::string>{"source", "target"}));
     },
     [](const ScratchDir &d) {
       EXPECT_EQ(read_file(d.path("target")), "new");
       EXPECT_EQ(d.names(), (std::set<std::string>{"source", "target"}));
     }},
    {"RemoveTree",
     [](const ScratchDir &d) {
       d.write("tree/a");
       d.write("tree/deeper/b");
     },
     [](const ScratchDir &d) { return zoRemoveDirectory(d.path("tree").c_str()); },
     // What a failed removal took stays taken; the rest of the tree is
     // there, and nothing outside it was touched.
     [](const ScratchDir &d) { EXPECT_EQ(d.names(), std::set<std::string>{"tree"}); },
     [](const ScratchDir &d) { EXPECT_TRUE(d.names().empty()); }},
};

void PrintTo(const Operation &operation, std::ostream *out) { *out << operation.name; }
void PrintTo(const Call &call, std::ostream *out) { *out << call.name; }

class SeamFailure : public ::testing::TestWithParam<std::tuple<Operation, Call>> {};

TEST_P(SeamFailure, LeavesTheOldStateWholeAndReportsIt) {
  const Operation &operation = std::get<0>(GetParam());
  const Call &call = std::get<1>(GetParam());
  for (int skip = 0;; ++skip) {
    ASSERT_LT(skip, 100) << "the operation never stopped making the call";
    SCOPED_TRACE("failing use " + std::to_string(skip + 1) + " of " + call.name);
    ScratchDir dir;
    operation.prepare(dir);
    errno = 0;
    int32_t rc;
    bool fired;
    {
      std::unique_ptr<Fault> fault = call.fail(skip);
      rc = operation.run(dir);
      fired = fault->fired();
    }
    if (!fired) {
      EXPECT_EQ(rc, 0);
      operation.done(dir);
      break;
    }
    if (rc == 0) {
      operation.done(dir);  // a failure with nothing left to undo
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_NE(errno, 0);
      operation.unchanged(dir);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SeamFailure,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::ValuesIn(kCalls)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// The failures that matter most, each named: a failed flush of the work
// file or a failed move over the old one is reported with its cause.
TEST(SeamFailure, AFailedFlushOrMoveOfTheWorkFileIsReported) {
  ScratchDir dir;
  std::string source = dir.write("source", "new");
  std::string target = dir.write("target", "old");
  {
    FailingCall<&SystemCalls::FlushFileBuffers> flush(0, ERROR_DISK_FULL);
    errno = 0;
    EXPECT_EQ(zoCopyFile(source.c_str(), target.c_str(), 0), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(flush.fired());
  }
  {
    FailingCall<&SystemCalls::MoveFileExA> move(0, ERROR_DISK_FULL);
    errno = 0;
    EXPECT_EQ(zoSetProfileStr(target.c_str(), "app", "key", "value"), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(move.fired());
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"source", "target"}));
}

}  // namespace
