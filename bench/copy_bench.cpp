// Copying a 256 MiB file: zoCopyFile against cp run as a process, both
// replacing an existing target and timed by the wall clock.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ratio.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 256u * 1024 * 1024;

struct Files {
  fs::path dir;
  std::string source;
  std::string ours;
  std::string peer;

  Files() {
    std::string pattern = (fs::temp_directory_path() / "zo-copy-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    source = (dir / "source.bin").string();
    ours = (dir / "ours.bin").string();
    peer = (dir / "peer.bin").string();
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream out(source, std::ios::binary);
    for (size_t written = 0; written < kFileSize; written += block.size()) {
      block[0] = static_cast<char>(written >> 20);  // no two blocks alike
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Files *files = nullptr;

void BM_ZoCopyFile(benchmark::State &state) {
  for (auto _ : state) {
    if (zoCopyFile(files->source.c_str(), files->ours.c_str(), 0) != 0) {
      state.SkipWithError("zoCopyFile failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Cp(benchmark::State &state) {
  std::string command = "cp '" + files->source + "' '" + files->peer + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_ZoCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char **argv) {
  Files big;
  files = &big;
  int rc = zudiri_bench::run(
      argc, argv, {{"BM_ZoCopyFile/iterations:8/real_time", "BM_Cp/iterations:8/real_time", 1.2}});
  files = nullptr;
  return rc;
}
