// Every refusal of the profile, file and platform functions says why in
// errno, whatever errno held before the call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

using zudiri_test::ScratchDir;

// Each row makes one call with an argument the library must refuse; `refused` reports whether the
// failure value came back.
struct Refusal {
  const char *name;
  // Runs the call in `dir`; true when it answered with its failure result.
  std::function<bool(const ScratchDir &dir)> refused;
};

// Opens the "file" that every test writes before running its row.
ZoFile *open_file(const ScratchDir &dir) { return zoNewFile((dir / "file").c_str(), "r+b"); }

// Runs `call` on an open file object and releases it.
bool with_file(const ScratchDir &dir, const std::function<bool(ZoFile *)> &call) {
  ZoFile *file = open_file(dir);
  // A file that fails to open makes the row report "did not refuse" instead of dereferencing null.
  if (file == nullptr) return false;
  bool refused = call(file);
  // zoFreeFile takes the address of the pointer.
  zoFreeFile(&file);
  return refused;
}

const Refusal kRefusals[] = {
    {"GetProfileStrWithoutBuffer",
     [](auto &d) {
       // A null output buffer must give null and not the default "x".
       return zoGetProfileStr((d / "p.ini").c_str(), "s", "k", nullptr, "x") == nullptr;
     }},
    {"RenameFileWithoutTime",
     [](auto &d) { return zoRenameFile((d / "file").c_str(), (d / "new").c_str(), 0) == -1; }},
    {"RemoveFileWithoutTime", [](auto &d) { return zoRemoveFile((d / "file").c_str(), 0) == -1; }},
    {"IsDirExistOfAFile", [](auto &d) { return zoIsDirExist((d / "file").c_str()) == -1; }},
    {"RemoveFilesWithoutPattern",
     [](auto &d) { return zoRemoveFiles(d.path().c_str(), nullptr) == -1; }},
    {"InitFileWithoutObject",
     [](auto &d) { return zoInitFile(nullptr, (d / "file").c_str(), "rb") == -1; }},
    {"InitFileWithoutName",
     [](auto &) {
       // The object is zero-initialised, so only the empty name can cause the refusal.
       ZoFile file{};
       return zoInitFile(&file, "", "rb") == -1;
     }},
    {"NewFileWithoutName", [](auto &) { return zoNewFile("", "rb") == nullptr; }},
    {"GetsWithoutBuffer",
     [](auto &d) {
       return with_file(d, [](ZoFile *f) { return f->Gets(f, nullptr, 8) == nullptr; });
     }},
    {"GetsOfNoSize",
     [](auto &d) {
       return with_file(d, [](ZoFile *f) {
         char buffer[8];
         return f->Gets(f, buffer, 0) == nullptr;
       });
     }},
    {"GetsOfAClosedFile",
     [](auto &d) {
       return with_file(d, [](ZoFile *f) {
         char buffer[8];
         // Closes the file but keeps the object; with_file still frees it afterwards.
         f->Close(f);
         return f->Gets(f, buffer, sizeof buffer) == nullptr;
       });
     }},
    {"ReadAllOfAClosedFile",
     [](auto &d) {
       return with_file(d, [](ZoFile *f) {
         f->Close(f);
         return f->ReadAll(f) == nullptr;
       });
     }},
    {"FindNothing",
     [](auto &d) { return with_file(d, [](ZoFile *f) { return f->Find(f, "") == -1; }); }},
    {"URLToDosPathWithoutResult",
     [](auto &) { return zoURLToDosPath("file:///x", nullptr) == nullptr; }},
    {"DosPathToURLWithoutResult", [](auto &) { return zoDosPathToURL("/x", nullptr) == nullptr; }},
    {"AutoFileTagWithoutResult", [](auto &) { return zoAutoFileTag("/x", nullptr) == nullptr; }},
    {"LockFileWithoutAttempts", [](auto &d) { return zoLockFile((d / "lock").c_str(), 0) == -1; }},
    {"ReadDirWithoutDirectory", [](auto &) { return zoReadDir(nullptr) == nullptr; }},
};

void PrintTo(const Refusal &refusal, std::ostream *out) { *out << refusal.name; }

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, SetErrno) {
  ScratchDir dir;
  dir.write("file", "some text\n");
  // errno is cleared first, so a nonzero value afterwards can only come from the refused call.
  errno = 0;
  EXPECT_TRUE(GetParam().refused(dir)) << "the call did not refuse";
  // On failure, strerror shows which errno was left.
  EXPECT_NE(errno, 0) << std::strerror(errno);
}

// Each test is named after its row, as in EachCall/Refusals.SetErrno/GetsOfNoSize.
INSTANTIATE_TEST_SUITE_P(EachCall, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
