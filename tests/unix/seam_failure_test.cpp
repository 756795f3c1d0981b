// Each system call a save, a rewrite, a copy or a tree removal makes is
// failed in turn, once per run: whatever fails, the old file stays whole
// (or the new one is whole and the call succeeded), no work file is left
// behind, and a failure is reported as -1 with errno set.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "../support/failing_call.h"
#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using zudiri::sys::SystemCalls;
using zudiri_test::FailingCall;
using zudiri_test::Fault;
using zudiri_test::ScratchDir;
using zudiri_test::slurp;

struct Call {
  const char *name;
  std::function<std::unique_ptr<Fault>(int skip)> fail;
  // How many first uses must fail the operation when they fail (-1: all).
  int reported_uses;
};

template <auto Member>
Call call(const char *name, int error, int reported_uses = -1) {
  return {name, [=](int skip) { return std::make_unique<FailingCall<Member>>(skip, error); },
          reported_uses};
}

// The first fsync is the work file's; the next flushes the directory after
// the new file is in place, when there is nothing left to undo. An unlink
// may only tidy a stale work file away, and one that fails with EIO would
// be retried for ten seconds: EROFS is given up at once.
const Call kCalls[] = {
    call<&SystemCalls::fsync>("fsync", EIO, 1),
    call<&SystemCalls::renameat>("rename", EIO),
    call<&SystemCalls::renameat2>("renameNoReplace", EIO),
    call<&SystemCalls::readdir>("readDirectory", EIO),
    call<&SystemCalls::openat>("openAt", EIO),
    call<&SystemCalls::unlinkat>("unlink", EROFS, 0),
    call<&SystemCalls::fchmod>("fchmod", EIO),
};

// How many descriptors the process has open.
size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::set<std::string> names_in(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

// One operation: prepares its files, runs, and checks what is left.
struct Operation {
  const char *name;
  std::function<void(const ScratchDir &)> prepare;
  std::function<int32_t(const ScratchDir &)> run;  // -2: reports nothing
  // The state after a failure, and after a success.
  std::function<void(const ScratchDir &)> unchanged, done;
};

const char kProfile[] = "[app]\r\nkey=old\r\n";
const std::set<std::string> kTree = {"tree/a", "tree/sub", "tree/sub/b", "tree/sub/deeper",
                                     "tree/sub/deeper/c"};

const Operation kOperations[] = {
    {"Copy",
     [](auto &d) {
       d.write("source", "new content");
       d.write("target", "old content");
     },
     [](auto &d) { return zoCopyFile((d / "source").c_str(), (d / "target").c_str(), 0); },
     [](auto &d) {
       EXPECT_EQ(slurp(d / "target"), "old content");
       EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"source", "target"}));
     },
     [](auto &d) {
       EXPECT_EQ(slurp(d / "target"), "new content");
       EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"source", "target"}));
     }},
    {"CopyKeepExisting", [](auto &d) { d.write("source", "new content"); },
     [](auto &d) { return zoCopyFile((d / "source").c_str(), (d / "target").c_str(), 1); },
     [](auto &d) { EXPECT_EQ(names_in(d.path()), std::set<std::string>{"source"}); },
     [](auto &d) { EXPECT_EQ(slurp(d / "target"), "new content"); }},
    {"Rewrite", [](auto &d) { d.write("profile.ini", kProfile); },
     [](auto &d) { return zoSetProfileStr((d / "profile.ini").c_str(), "app", "key", "new"); },
     [](auto &d) {
       EXPECT_EQ(slurp(d / "profile.ini"), kProfile);
       EXPECT_EQ(names_in(d.path()), std::set<std::string>{"profile.ini"});
     },
     [](auto &d) {
       EXPECT_EQ(slurp(d / "profile.ini"), "[app]\r\nkey=new\r\n");
       EXPECT_EQ(names_in(d.path()), std::set<std::string>{"profile.ini"});
     }},
    {"CreatingRewrite", [](auto &) {},
     [](auto &d) { return zoSetProfileStr((d / "profile.ini").c_str(), "app", "key", "new"); },
     [](auto &d) { EXPECT_EQ(names_in(d.path()), std::set<std::string>{}); },
     [](auto &d) {
       EXPECT_EQ(slurp(d / "profile.ini"), "[app]\nkey=new\n");
       EXPECT_EQ(names_in(d.path()), std::set<std::string>{"profile.ini"});
     }},
    {"CreatingAdd", [](auto &) {},
     [](auto &d) { return zoAddProfileStr((d / "profile.ini").c_str(), "%s", "line"); },
     [](auto &d) { EXPECT_EQ(names_in(d.path()), std::set<std::string>{}); },
     [](auto &d) {
       EXPECT_EQ(slurp(d / "profile.ini"), "line\n");
       EXPECT_EQ(names_in(d.path()), std::set<std::string>{"profile.ini"});
     }},
    {"Save", [](auto &d) { d.write("profile.ini", kProfile); },
     [](auto &d) {
       ZoProfile *profile = zoNewProfile((d / "profile.ini").c_str());
       if (profile == nullptr) return -1;
       profile->SetString(profile, "app", "key", "new");
       zoFreeProfile(&profile);
       return -2;
     },
     [](auto &d) {
       EXPECT_EQ(slurp(d / "profile.ini"), kProfile);
       EXPECT_EQ(names_in(d.path()), std::set<std::string>{"profile.ini"});
     },
     [](auto &d) {
       EXPECT_NE(slurp(d / "profile.ini").find("key=new\r\n"), std::string::npos);
       EXPECT_EQ(names_in(d.path()), std::set<std::string>{"profile.ini"});
     }},
    {"TreeRemoval",
     [](auto &d) {
       d.write("tree/a");
       d.write("tree/sub/b");
       d.write("tree/sub/deeper/c");
       d.write("outside");
     },
     [](auto &d) { return zoRemoveFiles((d / "tree").c_str(), "*"); },
     [](auto &d) { EXPECT_TRUE(names_in(d.path()).contains("outside")); },
     [](auto &d) {
       EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"outside", "tree"}));
     }},
};

void PrintTo(const Operation &operation, std::ostream *out) { *out << operation.name; }
void PrintTo(const Call &call, std::ostream *out) { *out << call.name; }

class SeamFailure : public ::testing::TestWithParam<std::tuple<Operation, Call>> {};

TEST_P(SeamFailure, LeavesTheOldStateWholeAndReportsIt) {
  auto [operation, call] = GetParam();
  for (int skip = 0;; ++skip) {
    ASSERT_LT(skip, 100) << "the operation never stopped making the call";
    SCOPED_TRACE("failing use " + std::to_string(skip + 1) + " of " + call.name);
    ScratchDir dir;
    operation.prepare(dir);
    errno = 0;
    int32_t rc;
    bool fired;
    size_t descriptors = open_descriptors();
    {
      std::unique_ptr<Fault> fault = call.fail(skip);
      rc = operation.run(dir);
      fired = fault->fired();
    }
    EXPECT_EQ(open_descriptors(), descriptors) << "a descriptor was left open";
    if (!fired) {
      // Every use of the call was failed once: the last run went through.
      EXPECT_NE(rc, -1);
      operation.done(dir);
      break;
    }
    bool reported = call.reported_uses < 0 || skip < call.reported_uses;
    if (rc == -1 || (reported && rc == -2)) {
      if (rc == -1) {
        EXPECT_NE(errno, 0);
      }
      operation.unchanged(dir);
    } else if (rc == 0) {
      EXPECT_FALSE(reported) << "a failure that matters was not reported";
      operation.done(dir);
    } else {
      // A save reports nothing: one whole file or the other.
      std::string text = slurp(dir / "profile.ini");
      EXPECT_TRUE(text == kProfile || text.find("key=new\r\n") != std::string::npos) << text;
      EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"profile.ini"});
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
// file or a failed rename costs nothing and is reported.
TEST(SeamFailure, AFailedFlushOrRenameOfTheWorkFileIsReported) {
  ScratchDir dir;
  std::string source = dir.write("source", "new");
  std::string target = dir.write("target", "old");
  {
    FailingCall<&SystemCalls::fsync> fsync(0, EIO);
    errno = 0;
    EXPECT_EQ(zoCopyFile(source.c_str(), target.c_str(), 0), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(fsync.fired());
  }
  {
    FailingCall<&SystemCalls::renameat> rename(0, EIO);
    errno = 0;
    EXPECT_EQ(zoSetProfileStr(target.c_str(), "app", "key", "value"), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(rename.fired());
  }
  {
    FailingCall<&SystemCalls::readdir> read(1, EIO);
    dir.write("tree/a");
    dir.write("tree/b");
    errno = 0;
    EXPECT_EQ(zoRemoveFiles((dir / "tree").c_str(), "*"), -1);
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(slurp(target), "old");
}

}  // namespace
