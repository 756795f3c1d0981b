// Copying a file: zoCopyFile against cp run as a process, and against cp
// followed by sync of the target (zoCopyFile flushes its target to the disk,
// plain cp does not), all replacing an existing target and timed by the wall
// clock. The sizes in MiB come from ZUDIRI_COPY_SIZES_MIB ("256" unless set,
// e.g. "1,16,256,1024").
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ratio.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;

// One temporary directory per size holds the source and one target per side; the destructor
// removes it all, errors ignored.
struct Files {
  fs::path dir;
  std::string source;
  std::string ours;
  std::string peer;

  explicit Files(size_t mib) {
    // mkdtemp rewrites the XXXXXX in place, hence the writable data() buffer; a failure aborts the
    // run.
    std::string pattern = (fs::temp_directory_path() / "zo-copy-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    source = (dir / "source.bin").string();
    ours = (dir / "ours.bin").string();
    peer = (dir / "peer.bin").string();
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream out(source, std::ios::binary);
    // mib blocks of 1 MiB each, so the source is exactly mib MiB.
    for (size_t written = 0; written < mib; ++written) {
      block[0] = static_cast<char>(written);  // no two blocks alike
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

// Shared by the three benchmarks of a size, so each source is written once, on first use and
// before any timing loop.
std::map<int64_t, std::unique_ptr<Files>> files;

const Files &files_of(int64_t mib) {
  auto &slot = files[mib];
  if (!slot) slot = std::make_unique<Files>(static_cast<size_t>(mib));
  return *slot;
}

void BM_ZoCopyFile(benchmark::State &state) {
  const Files &f = files_of(state.range(0));
  for (auto _ : state) {
    // Any nonzero result counts as failure and ends the loop.
    if (zoCopyFile(f.source.c_str(), f.ours.c_str(), 0) != 0) {
      state.SkipWithError("zoCopyFile failed");
      break;
    }
  }
  // * binds tighter than <<, so 4 iterations of 256 MiB give 1024 << 20 bytes, 1 GiB.
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void run_command(benchmark::State &state, const std::string &command) {
  for (auto _ : state) {
    // std::system runs the line through the shell; a nonzero status ends the benchmark as failed.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("command failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_Cp(benchmark::State &state) {
  const Files &f = files_of(state.range(0));
  run_command(state, "cp '" + f.source + "' '" + f.peer + "'");
}

void BM_CpSync(benchmark::State &state) {
  const Files &f = files_of(state.range(0));
  // && runs sync only after cp succeeds; sync given a file flushes that file.
  run_command(state, "cp '" + f.source + "' '" + f.peer + "' && sync '" + f.peer + "'");
}

}  // namespace

int main(int argc, char **argv) {
  const char *sizes = std::getenv("ZUDIRI_COPY_SIZES_MIB");
  std::stringstream list(sizes != nullptr ? sizes : "256");
  std::vector<zudiri_bench::Pair> pairs;
  for (std::string item; std::getline(list, item, ',');) {
    int64_t mib = std::stoll(item);
    // The iteration count is fixed, 4 from 256 MiB up and 16 below, and becomes part of the
    // registered names.
    int iterations = mib >= 256 ? 4 : 16;
    using Function = void (*)(benchmark::State &);
    const std::pair<const char *, Function> runs[] = {
        {"BM_ZoCopyFile", BM_ZoCopyFile}, {"BM_Cp", BM_Cp}, {"BM_CpSync", BM_CpSync}};
    for (const auto &[name, function] : runs)
      benchmark::RegisterBenchmark(name, function)
          ->Arg(mib)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(iterations);
    // These must match the names the library builds: for "256",
    // "BM_ZoCopyFile/256/iterations:4/real_time" against "BM_Cp/256/iterations:4/real_time".
    std::string suffix = "/" + item + "/iterations:" + std::to_string(iterations) + "/real_time";
    pairs.push_back({"BM_ZoCopyFile" + suffix, "BM_Cp" + suffix, 1.2});
    pairs.push_back({"BM_ZoCopyFile" + suffix, "BM_CpSync" + suffix, 1.05});
  }
  int rc = zudiri_bench::run(argc, argv, pairs);
  // Destroys each Files here, which removes its directory once the run is over.
  files.clear();
  return rc;
}
