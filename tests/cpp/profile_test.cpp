// Profiles from C++: the owner loads and writes back, and a value that is
// absent reads differently from one that is empty, in memory and on disk.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

namespace {

const std::string kWalk = ZUDIRI_TEST_DATA "/cpp/walk.ini";

struct Lookup {
  const char *section;
  const char *key;
  std::optional<std::string> text;  // nothing: absent
  std::optional<long> number;       // nothing: refused
  int number_errno;                 // why it was refused
};

const Lookup kLookups[] = {
    {"net", "host", "example.org", std::nullopt, EINVAL},
    {"NET", "Port", "8080", 8080, 0},  // names ignore letter case
    {"net", "empty", "", std::nullopt, EINVAL},
    {"net", "retries", "three", std::nullopt, EINVAL},
    {"net", "huge", "99999999999999999999", std::nullopt, ERANGE},
    {"net", "signed", "-42", -42, 0},
    {"paths", "logs", "/var/log", std::nullopt, EINVAL},
    {"net", "missing", std::nullopt, std::nullopt, 0},
    {"missing", "port", std::nullopt, std::nullopt, 0},
    {"", "", std::nullopt, std::nullopt, 0},
};

void PrintTo(const Lookup &c, std::ostream *out) { *out << '[' << c.section << "] " << c.key; }

std::string LookupName(const testing::TestParamInfo<Lookup> &info) {
  std::string name = std::to_string(info.index) + "_" + info.param.section + "_" + info.param.key;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class CppProfileLookup : public testing::TestWithParam<Lookup> {};

TEST_P(CppProfileLookup, InMemory) {
  const Lookup &c = GetParam();
  zudiri::Profile profile(kWalk);
  ASSERT_TRUE(profile);
  std::optional<std::string_view> value = profile.get(c.section, c.key);
  EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.text);
  errno = 0;
  EXPECT_EQ(profile.get_long(c.section, c.key), c.number);
  EXPECT_EQ(errno, c.number_errno);
}

TEST_P(CppProfileLookup, OnDisk) {
  const Lookup &c = GetParam();
  EXPECT_EQ(zudiri::get_profile(kWalk, c.section, c.key), c.text);
  errno = 0;
  EXPECT_EQ(zudiri::get_profile_long(kWalk, c.section, c.key), c.number);
  EXPECT_EQ(errno, c.number_errno);
}

INSTANTIATE_TEST_SUITE_P(Values, CppProfileLookup, testing::ValuesIn(kLookups), LookupName);

TEST(CppProfile, NumbersAreWholeDecimals) {
  const std::pair<std::string_view, std::optional<long>> cases[] = {
      {"0", 0},
      {"+7", 7},
      {"-7", -7},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {" 1", std::nullopt},
  };
  zudiri_test::ScratchDir dir;
  zudiri::Profile profile(dir.write("n.ini", "[s]\r\n"));
  ASSERT_TRUE(profile);
  for (const auto &[text, number] : cases) {
    profile.set("s", "n", text);
    EXPECT_EQ(profile.get_long("s", "n"), number) << text;
  }
}

TEST(CppProfile, FileValuesAbsentOrEmpty) {
  zudiri_test::ScratchDir dir;
  EXPECT_EQ(zudiri::get_profile(dir / "missing.ini", "net", "port"), std::nullopt);
  std::string path = dir.write("app.ini", "[net]\r\nflag\r\nk=\r\nv = x \r\n");
  EXPECT_EQ(zudiri::get_profile(path, "net", "flag"), std::nullopt);  // a line without '='
  EXPECT_EQ(zudiri::get_profile(path, "net", "k"), "");
  EXPECT_EQ(zudiri::get_profile(path, "net", "v"), "x");
}

TEST(CppProfile, LoadsAndSaysWhetherItDid) {
  zudiri_test::ScratchDir dir;
  EXPECT_FALSE(zudiri::Profile(dir / "missing.ini"));
  std::error_code ec;
  zudiri::Profile missing(dir / "missing.ini", ec);
  EXPECT_FALSE(missing);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(missing.get("net", "port"), std::nullopt);
  EXPECT_TRUE(missing.sections().empty());
  zudiri::Profile loaded(kWalk, ec);
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(ec);
  ASSERT_NE(loaded.native(), nullptr);
  EXPECT_STREQ(loaded.native()->GetString(loaded.native(), "net", "host", ""), "example.org");
}

TEST(CppProfile, WritesBackOnceWhenItEnds) {
  zudiri_test::ScratchDir dir;
  std::string path = dir.write("app.ini", "; kept while unchanged\r\n[net]\r\nport=80\r\n");
  { zudiri::Profile unchanged(path); }
  EXPECT_EQ(zudiri_test::slurp(path), "; kept while unchanged\r\n[net]\r\nport=80\r\n");
  zudiri::Profile outer;
  {
    zudiri::Profile profile(path);
    ASSERT_TRUE(profile);
    profile.set("net", "port", "81");
    EXPECT_EQ(profile.get("net", "port"), "81");
    outer = std::move(profile);
    EXPECT_FALSE(profile);  // NOLINT(bugprone-use-after-move): moved-from is empty
  }
  EXPECT_EQ(zudiri::get_profile(path, "net", "port"), "80");  // not yet: outer holds it
  outer.reset();
  EXPECT_EQ(zudiri_test::slurp(path), "; kept while unchanged\r\n[net]\r\nport=81\r\n");
}

TEST(CppProfile, SetEmptyReadsEmptyNotAbsent) {
  zudiri_test::ScratchDir dir;
  zudiri::Profile profile(dir.write("app.ini", "[net]\r\nport=80\r\n"));
  ASSERT_TRUE(profile);
  profile.set("net", "port", "");
  EXPECT_EQ(profile.get("net", "port"), "");
  profile.set("other", "key", "");
  EXPECT_EQ(profile.get("other", "key"), "");
  EXPECT_EQ(profile.get("other", "nokey"), std::nullopt);
}

}  // namespace
