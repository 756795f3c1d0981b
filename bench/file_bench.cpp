// Removing a tree of 10,000 files in 100 directories: zoRemoveDirectory
// against `rm -rf`. Each iteration builds the tree afresh outside the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ratio.h"
#include "zudiri.h"

namespace {

constexpr int kDirectories = 100;
constexpr int kFilesPerDirectory = 100;

std::string make_tree() {
  std::string root = (std::filesystem::temp_directory_path() / "zudiri-bench-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) std::abort();
  for (int d = 0; d < kDirectories; ++d) {
    std::string dir = root + "/dir" + std::to_string(d);
    std::filesystem::create_directory(dir);
    for (int f = 0; f < kFilesPerDirectory; ++f) {
      std::string file = dir + "/file" + std::to_string(f) + ".dat";
      int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0 || ::write(fd, "data", 4) != 4) std::abort();
      ::close(fd);
    }
  }
  ::sync();  // start every run from settled disk state
  return root;
}

void BM_ZoRemoveDirectory(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string root = make_tree();
    state.ResumeTiming();
    if (zoRemoveDirectory(root.c_str()) != 0) state.SkipWithError("zoRemoveDirectory failed");
  }
}

void BM_RmRf(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string root = make_tree();
    std::string command = "rm -rf '" + root + "'";
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("rm -rf failed");
  }
}

// By the wall clock: rm's work is done in a child, which the CPU time of
// this process never sees.
BENCHMARK(BM_ZoRemoveDirectory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RmRf)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return zudiri_bench::run(
      argc, argv,
      {{"BM_ZoRemoveDirectory/iterations:5/real_time", "BM_RmRf/iterations:5/real_time", 1.5}});
}
