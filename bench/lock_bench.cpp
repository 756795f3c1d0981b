// How soon a waiting lock is granted once its holder lets go: a holder
// process releases the lock 100 ms after the waiter starts waiting; the
// time from the release to the grant is measured for a waiting zoLockFile
// and a waiting zoFlock against a waiter blocked in flock(2), which the
// kernel wakes at once. Targets are differences: at most 10 ms more.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ratio.h"
#include "zudiri.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string lock_path() {
  static const std::string path = [] {
    std::string dir = (fs::temp_directory_path() / "zo-lock-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return dir + "/lock";
  }();
  return path;
}

enum class Kind { lock_file, zo_flock, system_flock };

// The seconds from the holder's release to the waiter's grant.
double one_wait(Kind kind) {
  const std::string path = lock_path();
  int ready[2], released[2];
  if (::pipe(ready) != 0 || ::pipe(released) != 0) std::abort();
  pid_t child = ::fork();
  if (child == 0) {
    int fd = -1;
    if (kind == Kind::system_flock) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
      ::flock(fd, LOCK_EX);
    } else {
      fd = zoLockFile(path.c_str(), 1);
    }
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    ::usleep(100 * 1000);
    auto at = Clock::now().time_since_epoch().count();
    if (kind == Kind::system_flock)
      ::flock(fd, LOCK_UN);
    else
      zoUnLockFile(fd);
    (void)!::write(released[1], &at, sizeof at);
    ::_exit(0);
  }
  char c;
  (void)!::read(ready[0], &c, 1);
  int fd = -1;
  if (kind == Kind::system_flock) {
    fd = ::open(path.c_str(), O_RDWR);
    ::flock(fd, LOCK_EX);
  } else if (kind == Kind::zo_flock) {
    fd = ::open(path.c_str(), O_RDWR);
    zoFlock(fd, ZO_LOCK_EX);
  } else {
    fd = zoLockFile(path.c_str(), 5);
  }
  auto granted = Clock::now().time_since_epoch().count();
  decltype(granted) release = 0;
  (void)!::read(released[0], &release, sizeof release);
  if (kind == Kind::lock_file)
    zoUnLockFile(fd);
  else
    ::close(fd);
  ::waitpid(child, nullptr, 0);
  for (int p : {ready[0], ready[1], released[0], released[1]}) ::close(p);
  return std::chrono::duration<double>(Clock::duration(granted - release)).count();
}

void wait_bench(benchmark::State &state, Kind kind) {
  for (auto _ : state) state.SetIterationTime(std::max(one_wait(kind), 1e-6));
}

void BM_ZoLockFileGrant(benchmark::State &state) { wait_bench(state, Kind::lock_file); }
void BM_ZoFlockGrant(benchmark::State &state) { wait_bench(state, Kind::zo_flock); }
void BM_FlockGrant(benchmark::State &state) { wait_bench(state, Kind::system_flock); }

BENCHMARK(BM_ZoLockFileGrant)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoFlockGrant)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlockGrant)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  const char *suffix = "/iterations:10/manual_time";
  auto name = [&](const char *base) { return std::string(base) + suffix; };
  int rc = zudiri_bench::run(
      argc, argv,
      {{name("BM_ZoLockFileGrant"), name("BM_FlockGrant"), 0.010,
        zudiri_bench::Measure::difference},
       {name("BM_ZoFlockGrant"), name("BM_FlockGrant"), 0.010, zudiri_bench::Measure::difference}});
  fs::remove_all(fs::path(lock_path()).parent_path());
  return rc;
}
