// A rewrite keeps what the file carried beyond its owner and mode: its
// extended attributes and its ACL, so that no one gains or loses access.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "../support/scratch_dir.h"
#include "../support/test_users.h"
#include "zudiri.h"

namespace {

using zudiri_test::Account;
using zudiri_test::as_user;
using zudiri_test::have_tool;
using zudiri_test::run_shell;
using zudiri_test::ScratchDir;
using zudiri_test::TestUsers;

// The ways a file is replaced whole; a copy's source is made beside it.
struct Writer {
  const char *name;
  std::function<int32_t(const std::string &target)> write;
};

const Writer kWriters[] = {
    {"SetProfileStr",
     [](const std::string &t) { return zoSetProfileStr(t.c_str(), "app", "key", "new"); }},
    {"CopyFile",
     [](const std::string &t) {
       std::string source = t + ".source";
       std::ofstream(source, std::ios::binary) << "[app]\nkey=new\n";
       return zoCopyFile(source.c_str(), t.c_str(), 0);
     }},
};

std::string attribute(const std::string &path, const std::string &name) {
  char value[4096];
  ssize_t n = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
  return n < 0 ? std::string("<") + std::strerror(errno) + ">" : std::string(value, n);
}

// The ACL as getfacl shows it, ids numeric, without the header.
std::string acl_of(const std::string &path) {
  std::string text;
  if (FILE *p = ::popen(("getfacl -cn -- '" + path + "' 2>&1").c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
    ::pclose(p);
  }
  return text;
}

bool can_read(const Account &account, const std::string &path) {
  return as_user(account, [&] { return ::open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1; }) == 0;
}

TEST(Attributes, UserAttributesSurviveEveryRewrite) {
  // More names, and a longer value, than a first small buffer holds.
  std::map<std::string, std::string> attributes;
  for (int i = 0; i < 30; ++i)
    attributes["user.zudiri.a-rather-long-attribute-name-" + std::to_string(i)] =
        "value " + std::to_string(i);
  attributes["user.zudiri.large"] = std::string(1500, 'L');
  for (const Writer &w : kWriters) {
    SCOPED_TRACE(w.name);
    ScratchDir dir;
    std::string target = dir.write("profile.ini", "[app]\nkey=old\n");
    for (auto &[name, value] : attributes) {
      if (::setxattr(target.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
        if (errno == ENOTSUP) GTEST_SKIP() << "no user attributes on this file system";
        FAIL() << name << ": " << std::strerror(errno);
      }
    }
    ASSERT_EQ(w.write(target), 0);
    EXPECT_NE(zudiri_test::read_file(target).find("key=new"), std::string::npos);
    for (auto &[name, value] : attributes) EXPECT_EQ(attribute(target, name), value) << name;
  }
}

class AclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!users_.missing().empty()) GTEST_SKIP() << users_.missing();
    if (!have_tool("setfacl") || !have_tool("getfacl"))
      GTEST_SKIP() << "setfacl or getfacl is missing (Debian package acl)";
    // The users must reach the files.
    ::chmod(dir_.path().c_str(), 0755);
  }
  int setfacl(const std::string &options, const std::string &path) {
    return run_shell("setfacl " + options + " -- '" + path + "'");
  }
  std::string uid(const char *role) { return std::to_string(users_[role].uid); }

  TestUsers users_{"alice", "mallory", "bob"};
  ScratchDir dir_;
};

// Root rewrites a file of group alice; the ACL (or its absence) decides who
// reads the result, exactly as it did before.
TEST_F(AclTest, RootRewriteKeepsTheFilesAcl) {
  struct Case {
    const char *name;
    std::string directory_default;  // setfacl -d entries for the directory, or ""
    std::string file_acl;           // setfacl -m entries for the file, or "" for none
    bool alice_reads, mallory_reads;
  };
  const Case cases[] = {
      {"OnTheFile", "", "u:" + uid("mallory") + ":r--,g::---,m::r--", false, true},
      // The work file inherits the directory's default; the old file had
      // that ACL removed, so the new one must not have it either.
      {"RemovedFromTheFile", "u:" + uid("mallory") + ":r--", "", true, false},
  };
  for (const Writer &w : kWriters) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(w.name) + " " + c.name);
      std::string sub = dir_.mkdir(std::string(w.name) + c.name);
      ::chmod(sub.c_str(), 0755);
      if (!c.directory_default.empty()) {
        ASSERT_EQ(setfacl("-d -m " + c.directory_default, sub), 0);
      }
      std::string target =
          dir_.write(std::string(w.name) + c.name + "/profile.ini", "[app]\nkey=old\n");
      ASSERT_EQ(setfacl("-b", target), 0);
      ASSERT_EQ(::chown(target.c_str(), 0, users_["alice"].gid), 0);
      ASSERT_EQ(::chmod(target.c_str(), c.file_acl.empty() ? 0640 : 0600), 0);
      if (!c.file_acl.empty()) {
        ASSERT_EQ(setfacl("-m " + c.file_acl, target), 0);
      }
      std::string before = acl_of(target);

      ASSERT_EQ(w.write(target), 0);
      EXPECT_EQ(acl_of(target), before);
      EXPECT_EQ(zudiri_test::permission_bits(target), 0640u);
      EXPECT_EQ(can_read(users_["alice"], target), c.alice_reads);
      EXPECT_EQ(can_read(users_["mallory"], target), c.mallory_reads);
    }
  }
}

// Bob may rewrite alice's file but not give it back to her group: his own
// group, now the file's, gets no more than others, in the ACL as in the
// mode; the other entries stay, also where he may not even read the file
// he copies over.
TEST_F(AclTest, TheWritersOwnGroupGetsNoMoreThanOthers) {
  const Account &bob = users_["bob"];
  const Writer &rewrite = kWriters[0], &copy = kWriters[1];
  struct {
    const Writer &writer;
    const char *bobs_rights;
  } cases[] = {{rewrite, "rw-"}, {copy, "rw-"}, {copy, "---"}};
  for (auto &c : cases) {
    std::string name = std::string(c.writer.name) + (c.bobs_rights[0] == 'r' ? "" : "Blind");
    SCOPED_TRACE(name);
    std::string sub = dir_.mkdir(name);
    ASSERT_EQ(::chown(sub.c_str(), bob.uid, bob.gid), 0);
    std::string target = dir_.write(name + "/profile.ini", "[app]\nkey=old\n");
    ASSERT_EQ(::chown(target.c_str(), users_["alice"].uid, users_["alice"].gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
    ASSERT_EQ(setfacl("-m u:" + uid("bob") + ":" + c.bobs_rights + ",u:" + uid("mallory") +
                          ":r--,g::rw-,o::---",
                      target),
              0);

    ASSERT_EQ(as_user(bob, [&] { return c.writer.write(target) == 0 ? 0 : 1; }), 0);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, bob.gid);
    std::string acl = acl_of(target);
    EXPECT_NE(acl.find("\ngroup::---\n"), std::string::npos) << acl;
    EXPECT_NE(acl.find("user:" + uid("mallory") + ":r--\n"), std::string::npos) << acl;
    EXPECT_TRUE(can_read(users_["mallory"], target));
  }
}

}  // namespace
