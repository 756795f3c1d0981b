// Text crosses into C as std::string_view: a String reads as one, and text
// holding a NUL byte, which C would cut short there, is refused instead.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "../support/scratch_dir.h"
#include "zudiri.hpp"

namespace {

using namespace std::literals;

// A String converts to std::string_view on its own, so it goes wherever text is taken. A String
// built with nothing still reads as an empty view, and its c_str gives "". make_string("") answers
// a String that tests true, so an empty text is not the same as no text.
TEST(CppText, StringReadsAsStringView) {
  zudiri::String owned(zoStringDup("a b"));
  std::string_view view = owned;
  EXPECT_EQ(view, "a b");
  EXPECT_EQ(owned.view(), "a b");
  EXPECT_EQ(zudiri::encode_url(owned), "a+b");  // goes straight in where text is taken
  zudiri::String none;
  EXPECT_EQ(std::string_view(none), "");
  EXPECT_STREQ(none.c_str(), "");
  zudiri::String empty = zudiri::make_string("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.view(), "");
  // With the sv suffix the literal keeps all three bytes, the NUL included. make_string must
  // answer null and set errno to EINVAL instead of building the shortened "x".
  EXPECT_EQ(zudiri::make_string("x\0y"sv), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

// Pairs the two forms of one text function, one reporting through a std::error_code and one
// throwing. The name is what the thrown message must contain.
struct TextCall {
  const char *name;
  std::function<std::string(std::string_view, std::error_code &)> with_code;
  std::function<std::string(std::string_view)> throwing;
};

const TextCall kTextCalls[] = {
    {"trim", [](std::string_view t, std::error_code &ec) { return zudiri::trim(t, ec); },
     [](std::string_view t) { return zudiri::trim(t); }},
    {"encode_url",
     [](std::string_view t, std::error_code &ec) { return zudiri::encode_url(t, ec); },
     [](std::string_view t) { return zudiri::encode_url(t); }},
    {"decode_url",
     [](std::string_view t, std::error_code &ec) { return zudiri::decode_url(t, ec); },
     [](std::string_view t) { return zudiri::decode_url(t); }},
};

TEST(CppText, TextWithNulIsRefusedNotCut) {
  for (const TextCall &call : kTextCalls) {
    SCOPED_TRACE(call.name);
    // ec starts out holding an error, so the check after the good call proves that a success
    // clears it rather than leaving it as it was.
    std::error_code ec = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(call.with_code("a b", ec), call.throwing("a b"));
    EXPECT_FALSE(ec);  // cleared on success
    // On refusal the error_code form answers an empty string and stores invalid_argument; it does
    // not answer the part before the NUL.
    EXPECT_EQ(call.with_code("a\0b"sv, ec), "");
    EXPECT_EQ(ec, std::errc::invalid_argument);
    try {
      // The throwing form must raise std::system_error, and its message must name both NUL and the
      // refusing function, so a reader of the message can tell which call refused.
      call.throwing("a\0b"sv);
      ADD_FAILURE() << "no exception";
    } catch (const std::system_error &e) {
      EXPECT_EQ(e.code(), std::errc::invalid_argument);
      EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(call.name), std::string::npos) << e.what();
    }
  }
}

// These calls report only through a false or null result. Each lambda answers true when its call
// refused the text, and the loop checks that errno says EINVAL for each one.
TEST(CppText, QuietCallsRefuseTextWithNulAndSayWhy) {
  zudiri_test::ScratchDir dir;
  std::string path = dir / "app.ini";
  ASSERT_TRUE(zudiri::set_profile(path, "net", "port", "80"));
  const std::function<bool()> refused[] = {
      [] { return !zudiri::encode_key("a\0b"sv); },
      [] { return !zudiri::decode_key("00\0"sv); },
      [&] { return !zudiri::set_profile(path, "net", "port\0x"sv, "1"); },
      [&] { return !zudiri::set_profile(path + "\0x"s, "net", "port", "1"); },
      [&] { return !zudiri::get_profile(path, "net\0"sv, "port"); },
      [&] { return !zudiri::get_profile_long(path, "net", "port\0"sv); },
      [&] { return !zudiri::Profile(path).get("net", "port\0"sv); },
      [&] { return !zudiri::Profile(path + "\0x"s); },
      [&] { return !zudiri::open_file(path + "\0x"s, "rb"); },
      [&] { return !zudiri::NamedLock(dir / "lock\0x"s); },
      [&] { return !zudiri::DirStream(dir.path() + "\0x"s).is_open(); },
      [] { return !zudiri::ObList<>().push_back("a\0b"sv); },
  };
  // Lambdas carry no name, so a failure is labelled by its position in refused.
  int index = 0;
  for (const auto &call : refused) {
    // Clearing errno first means the EINVAL seen afterwards can only come from this call, not from
    // an earlier one.
    errno = 0;
    EXPECT_TRUE(call()) << "call " << index;
    EXPECT_EQ(errno, EINVAL) << "call " << index;
    ++index;
  }
  // None of the refused set_profile calls changed the stored entry, so port still reads "80".
  EXPECT_EQ(zudiri::get_profile(path, "net", "port"), "80");
  std::error_code ec;
  zudiri::Profile profile(path);
  // Profile::set has the same two forms: "8\0" would otherwise store just "8", so both forms must
  // refuse it and leave "80" in place.
  profile.set("net", "port", "8\0"sv, ec);
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_THROW(profile.set("net\0"sv, "port", "1"), std::system_error);
  EXPECT_EQ(profile.get("net", "port"), "80");
}

}  // namespace
