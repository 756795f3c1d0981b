// Functions that build paths on the heap, run while every allocation fails:
// each answers its failure result; none lets the failure out as an
// exception (which would end a C caller's program).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "../support/scratch_dir.h"
#include "zudiri.h"

namespace {

std::atomic<bool> refuse_allocations{false};

}  // namespace

// The replacement below pairs malloc with free, which gcc cannot tell.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Every C++ allocation of the process, the library's included, comes here.
void *operator new(std::size_t size) {
  if (refuse_allocations.load()) throw std::bad_alloc();
  if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return refuse_allocations.load() ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

using zudiri_test::ScratchDir;

// Runs `call` with every allocation refused.
template <typename Call>
auto without_memory(Call call) {
  refuse_allocations = true;
  auto result = call();
  refuse_allocations = false;
  return result;
}

TEST(AllocationFailure, AutoFileTagAnswersNull) {
  ScratchDir dir;
  std::string taken = dir.write("a-rather-long-report-name.txt");
  char result[ZO_MAX_PATH + 32];
  errno = 0;
  EXPECT_EQ(without_memory([&] { return zoAutoFileTag(taken.c_str(), result); }), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(zoAutoFileTag(taken.c_str(), result), result);  // and works again after
}

TEST(AllocationFailure, TreeAndCopyFunctionsFail) {
  ScratchDir dir;
  std::string source = dir.write("tree/source-with-a-long-name.txt", "keep");
  std::string tree = dir / "tree";
  std::string target = dir / "target-with-a-long-name.txt";
  EXPECT_EQ(without_memory([&] { return zoRemoveFiles(tree.c_str(), "*"); }), -1);
  EXPECT_EQ(without_memory([&] { return zoRemoveDirectory(tree.c_str()); }), -1);
  EXPECT_EQ(without_memory([&] { return zoCopyFile(source.c_str(), target.c_str(), 0); }), -1);
  EXPECT_EQ(without_memory([&] { return zoMoveFile(source.c_str(), target.c_str()); }), -1);
  std::ifstream in(source);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
