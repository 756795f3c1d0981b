/*
 * Checks zoGetErrString, which answers a text for the current error: from errno when its second
 * argument is 0, and from the sockets layer's last error when it is 1. The expected texts come
 * from a tab-separated fixture, one parameterized case per row, and each returned text is
 * converted from code page 949 to UTF-8 before it is compared. Further tests check that codes
 * sharing a text return the same pointer, that a caller's fallback replaces any text not found in
 * the table, that zero and unknown codes get fixed texts, and that runtime texts belong to the
 * calling thread.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>  // brings <windows.h> too, in the order they need
// Sockets codes the Windows runtime has no errno for; there the sockets
// rows set WinSock's number, and these only name the rows.
#ifndef ESOCKTNOSUPPORT
#define ESOCKTNOSUPPORT WSAESOCKTNOSUPPORT
#endif
#ifndef ESHUTDOWN
#define ESHUTDOWN WSAESHUTDOWN
#endif
#ifndef EHOSTDOWN
#define EHOSTDOWN WSAEHOSTDOWN
#endif
#else
#include <iconv.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zudiri.h"

namespace {

// Code page 949 bytes back to UTF-8, through the system's converter.
std::string from_cp949(const char *text) {
#ifdef _WIN32
  // With a length of -1 the count includes the terminator. A result of zero, which
  // MB_ERR_INVALID_CHARS gives for bytes that are not valid in the code page, becomes the "<not
  // CP949>" marker.
  int wide_length = MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (wide_length <= 0) return "<not CP949>";
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, text, -1, wide.data(), wide_length);
  // This length also counts the terminator. The buffer is made that size, and the resize below
  // cuts the terminator off.
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<size_t>(length) - 1);
  return out;
#else
  // iconv_open reports failure as (iconv_t)-1, so a missing CP949 converter gives a marker text
  // rather than a crash.
  iconv_t cd = iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string in(text);
  // Allows three output bytes per input byte, plus a margin. room counts down as bytes are
  // written, so out.size() - room is the length produced.
  std::string out(in.size() * 3 + 4, '\0');
  char *src = in.data();
  size_t left = in.size();
  char *dst = out.data();
  size_t room = out.size();
  size_t rc = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  // A nonzero left means some input bytes were never converted, so that case counts as a failure
  // just as an error return does.
  if (rc == static_cast<size_t>(-1) || left != 0) return "<not CP949>";
  out.resize(out.size() - room);
  return out;
#endif
}

// Sets the sockets layer's last error: WinSock's number on Windows; on
// Linux, where sockets report through errno, the errno value the library
// reads it from.
void set_socket_error([[maybe_unused]] int errno_value, [[maybe_unused]] int winsock_number) {
#ifdef _WIN32
  WSASetLastError(winsock_number);
#else
  errno = errno_value;
#endif
}

// Turns one macro into a pair of its spelled name and its value, so that a name read from the
// fixture is looked up as the number this platform defines.
#define ERRNO_NAME(n) \
  { #n, n }
// On Windows, ESOCKTNOSUPPORT, ESHUTDOWN and EHOSTDOWN come from the WinSock defines at the top of
// the file when the runtime lacks them.
const std::map<std::string, int> kErrnoByName = {
    ERRNO_NAME(EPERM),         ERRNO_NAME(ENOENT),          ERRNO_NAME(EINTR),
    ERRNO_NAME(EIO),           ERRNO_NAME(ENXIO),           ERRNO_NAME(E2BIG),
    ERRNO_NAME(EBADF),         ERRNO_NAME(ECHILD),          ERRNO_NAME(ENOMEM),
    ERRNO_NAME(EACCES),        ERRNO_NAME(EFAULT),          ERRNO_NAME(EBUSY),
    ERRNO_NAME(EEXIST),        ERRNO_NAME(ENODEV),          ERRNO_NAME(ENOTDIR),
    ERRNO_NAME(EISDIR),        ERRNO_NAME(EINVAL),          ERRNO_NAME(ENFILE),
    ERRNO_NAME(EMFILE),        ERRNO_NAME(EFBIG),           ERRNO_NAME(ENOSPC),
    ERRNO_NAME(EROFS),         ERRNO_NAME(EMLINK),          ERRNO_NAME(EPIPE),
    ERRNO_NAME(ENAMETOOLONG),  ERRNO_NAME(ENOTEMPTY),       ERRNO_NAME(EALREADY),
    ERRNO_NAME(ENOTSOCK),      ERRNO_NAME(EDESTADDRREQ),    ERRNO_NAME(EMSGSIZE),
    ERRNO_NAME(EPROTOTYPE),    ERRNO_NAME(EPROTONOSUPPORT), ERRNO_NAME(ESOCKTNOSUPPORT),
    ERRNO_NAME(EOPNOTSUPP),    ERRNO_NAME(EAFNOSUPPORT),    ERRNO_NAME(EADDRINUSE),
    ERRNO_NAME(EADDRNOTAVAIL), ERRNO_NAME(ENETDOWN),        ERRNO_NAME(ENETUNREACH),
    ERRNO_NAME(ENETRESET),     ERRNO_NAME(ECONNABORTED),    ERRNO_NAME(ECONNRESET),
    ERRNO_NAME(ENOBUFS),       ERRNO_NAME(EISCONN),         ERRNO_NAME(ENOTCONN),
    ERRNO_NAME(ESHUTDOWN),     ERRNO_NAME(ETIMEDOUT),       ERRNO_NAME(ECONNREFUSED),
    ERRNO_NAME(EHOSTDOWN),     ERRNO_NAME(EHOSTUNREACH),
};
#undef ERRNO_NAME

// One row of the fixture: which table, the errno name that leads to the
// row, and the expected text in UTF-8.
struct Row {
  // True when the row's first field reads "sockets"; any other first field makes it an errno row.
  bool sockets;
  std::string name;
  int winsock_number;  // sockets rows only
  std::string text;
};

// Reads the fixture line by line and splits each line at every tab. Field 0 picks the table, field
// 1 is the errno name, field 2 is the WinSock number (read only on sockets rows), and the last
// field is the text, however many fields lie between. For example, a line whose fields are
// "sockets", "EPROTOTYPE", "10041" and a text becomes {true, "EPROTOTYPE", 10041, text}.
std::vector<Row> load_rows() {
  std::vector<Row> rows;
  std::ifstream in(ZUDIRI_TEST_DATA "/diag/error_texts.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t start = 0, tab;
    while ((tab = line.find('\t', start)) != std::string::npos) {
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    fields.push_back(line.substr(start));
    bool sockets = fields[0] == "sockets";
    rows.push_back({sockets, fields[1], sockets ? std::stoi(fields[2]) : 0, fields.back()});
  }
  return rows;
}

class TableText : public ::testing::TestWithParam<Row> {};

TEST_P(TableText, ReturnsTheCodePage949Text) {
  const Row &row = GetParam();
  auto known = kErrnoByName.find(row.name);
  ASSERT_NE(known, kErrnoByName.end()) << row.name;
  // Sockets rows set the sockets layer's last error, while errno rows set errno itself, because
  // zoGetErrString reads whichever source its second argument selects.
  if (row.sockets)
    set_socket_error(known->second, row.winsock_number);
  else
    errno = known->second;
  // A non-null fallback is passed, so a table miss would return "fallback" and fail the
  // comparison; the row's own text must come from the table.
  const char *text = zoGetErrString("fallback", row.sockets ? 1 : 0);
  EXPECT_EQ(from_cp949(text), row.text) << row.name;
}

INSTANTIATE_TEST_SUITE_P(BothTables, TableText, ::testing::ValuesIn(load_rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           // Test names such as Sockets_EPROTOTYPE and Errno_EPROTOTYPE; the
                           // prefix keeps a name that appears in both tables from producing two
                           // cases with the same name.
                           return (info.param.sockets ? "Sockets_" : "Errno_") + info.param.name;
                         });

// The parameterized suite would simply run fewer or more cases if the fixture changed. These fixed
// counts make a dropped or added row fail here instead.
TEST(ErrString, FixtureCoversBothTables) {
  size_t errno_rows = 0, socket_rows = 0;
  for (const Row &r : load_rows()) (r.sockets ? socket_rows : errno_rows)++;
  EXPECT_EQ(errno_rows, 26u);
  EXPECT_EQ(socket_rows, 31u);
}

// Compares pointers, not texts: codes that share a text must return the very same table entry.
TEST(ErrString, SharedTextsAndBytes) {
  errno = EACCES;
  const char *access = zoGetErrString(nullptr, 0);
  errno = EPERM;
  EXPECT_EQ(zoGetErrString(nullptr, 0), access);
  errno = ENOTDIR;
  const char *not_dir = zoGetErrString(nullptr, 0);
  // Reads the raw bytes without conversion, which pins the table's encoding as well as its text.
  EXPECT_EQ(static_cast<unsigned char>(not_dir[0]), 0xB5);
  EXPECT_EQ(static_cast<unsigned char>(not_dir[1]), 0xF0);
  // 10041 is the WinSock number given alongside EPROTOTYPE. The three pairs below must come back
  // with EPROTOTYPE's own pointer.
  set_socket_error(EPROTOTYPE, 10041);
  const char *proto = zoGetErrString(nullptr, 1);
  const struct {
    int errno_value, winsock_number;
  } same_as_proto[] = {{EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EAFNOSUPPORT, 10047}};
  for (const auto &e : same_as_proto) {
    set_socket_error(e.errno_value, e.winsock_number);
    EXPECT_EQ(zoGetErrString(nullptr, 1), proto);
  }
  errno = EINTR;
  const char *interrupted = zoGetErrString(nullptr, 0);
  // EINTR looked up through the sockets layer must give the same pointer as EINTR looked up
  // through errno, so the two tables share that entry.
  set_socket_error(EINTR, 10004);
  EXPECT_EQ(zoGetErrString(nullptr, 1), interrupted);
}

// ESRCH has no table entry. With a fallback, the fallback pointer itself comes back; with nullptr,
// the runtime's text comes back instead.
TEST(ErrString, FallbackZeroAndUnknownCodes) {
  const char *fallback = "mine";
  errno = ESRCH;
  EXPECT_EQ(zoGetErrString(fallback, 0), fallback);
  EXPECT_STREQ(zoGetErrString(nullptr, 0), "No such process");
  errno = 0;
  EXPECT_STREQ(zoGetErrString(nullptr, 0), "No error");
  EXPECT_EQ(zoGetErrString(fallback, 0), fallback);
  // A large positive code and a negative one both fall outside every table.
  for (int code : {9999, -4}) {
    errno = code;
    EXPECT_STREQ(zoGetErrString(nullptr, 0), "Unknown error") << code;
  }
  // A sockets code missing from the table (ENOPROTOOPT is 10042).
  set_socket_error(ENOPROTOOPT, 10042);
  EXPECT_STREQ(zoGetErrString(nullptr, 1), "Unknown error");
  EXPECT_EQ(zoGetErrString(fallback, 1), fallback);
  // An errno without a sockets number is looked up as itself.
  errno = ENOENT;
  // On Windows the sockets layer receives ENOENT's own value. The sockets lookup must then match
  // the errno lookup's text.
  set_socket_error(ENOENT, ENOENT);
  EXPECT_STREQ(zoGetErrString(nullptr, 1), zoGetErrString(nullptr, 0));
}

// Runtime texts are kept per thread. The other thread's call returns a different pointer, and this
// thread's text still reads "No such process" after the join. The other thread copies its text
// before it ends.
TEST(ErrString, RuntimeTextBelongsToTheCallingThread) {
  errno = ESRCH;
  const char *mine = zoGetErrString(nullptr, 0);
  std::string theirs;
  const char *their_pointer = nullptr;
  std::thread other([&] {
    errno = ENOEXEC;
    their_pointer = zoGetErrString(nullptr, 0);
    theirs = their_pointer;
  });
  other.join();
  EXPECT_NE(mine, their_pointer);
  EXPECT_STREQ(mine, "No such process");
  EXPECT_EQ(theirs, "Exec format error");
}

}  // namespace
