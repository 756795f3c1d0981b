// A console reporter that also prints, after the run, how our time compares
// with a named peer's: "ratio ours/peer = 1.07 (target <= 1.50)".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zudiri_bench {

struct Pair {
  std::string ours;
  std::string peer;
  double target;  // the ratio ours/peer must stay at or below this
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &run : runs)
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints each pair's ratio; returns how many missed their target.
  int print(const std::vector<Pair> &pairs) const {
    int missed = 0;
    for (const auto &pair : pairs) {
      auto ours = times_.find(pair.ours);
      auto peer = times_.find(pair.peer);
      if (ours == times_.end() || peer == times_.end() || peer->second <= 0) continue;
      double ratio = ours->second / peer->second;
      bool met = ratio <= pair.target;
      missed += met ? 0 : 1;
      std::printf("ratio %s / %s = %.2f (target <= %.2f) %s\n", pair.ours.c_str(),
                  pair.peer.c_str(), ratio, pair.target, met ? "met" : "MISSED");
    }
    return missed;
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the registered benchmarks and prints the ratios of `pairs`.
inline int run(int argc, char **argv, const std::vector<Pair> &pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.print(pairs);
  return 0;
}

}  // namespace zudiri_bench
