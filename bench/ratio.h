// A console reporter that also prints, after the run, how our time compares
// with a named peer's: "ratio ours/peer = 1.07 (0.98-1.15, 3 runs) (target
// <= 1.50) met". With --benchmark_repetitions=N each repetition of ours is
// paired with the same repetition of the peer; the figure is the mean of the
// N ratios and the bracket their spread.
//
// Benchmarks marked UseRealTime are compared by wall-clock time, the others
// by CPU time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zudiri_bench {

// What a pair compares: the ratio of the times, or (for waits, where a
// ratio says little) their difference in seconds.
enum class Measure { ratio, difference };

struct Pair {
  std::string ours;
  std::string peer;
  double target;  // the ratio ours/peer (or the difference) must stay at or below this
  Measure measure = Measure::ratio;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &run : runs)
      if (run.run_type == Run::RT_Iteration) {
        // In-process work is timed on the CPU, so other load on the machine
        // does not blur it; whole processes and waits use the wall clock.
        const std::string name = run.benchmark_name();
        bool wall = name.find("/real_time") != std::string::npos ||
                    name.find("/manual_time") != std::string::npos;
        double time = wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        times_[name].push_back(time / benchmark::GetTimeUnitMultiplier(run.time_unit));
      }
    // The single repetitions are needed for the pairs, but with several of
    // them only their mean and spread are worth showing. (Asking the library
    // for aggregates only would keep the repetitions from this reporter too.)
    std::vector<Run> shown;
    for (const auto &run : runs)
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // Prints each pair's ratio; returns how many missed their target.
  int print(const std::vector<Pair> &pairs) const {
    int missed = 0;
    for (const auto &pair : pairs) {
      auto ours = times_.find(pair.ours);
      auto peer = times_.find(pair.peer);
      if (ours == times_.end() || peer == times_.end()) continue;
      std::vector<double> ratios;
      for (size_t i = 0; i < ours->second.size() && i < peer->second.size(); ++i)
        if (pair.measure == Measure::difference)
          ratios.push_back(ours->second[i] - peer->second[i]);
        else if (peer->second[i] > 0)
          ratios.push_back(ours->second[i] / peer->second[i]);
      if (ratios.empty()) continue;
      double mean = 0;
      for (double r : ratios) mean += r;
      mean /= static_cast<double>(ratios.size());
      auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
      bool met = mean <= pair.target;
      missed += met ? 0 : 1;
      if (pair.measure == Measure::difference) {
        std::printf(
            "difference %s - %s = %.2f ms (%.2f to %.2f, %zu runs) (target <= %.2f ms) %s\n",
            pair.ours.c_str(), pair.peer.c_str(), mean * 1e3, *low * 1e3, *high * 1e3,
            ratios.size(), pair.target * 1e3, met ? "met" : "MISSED");
        continue;
      }
      std::printf("ratio %s / %s = %.2f (%.2f-%.2f, %zu runs) (target <= %.2f) %s\n",
                  pair.ours.c_str(), pair.peer.c_str(), mean, *low, *high, ratios.size(),
                  pair.target, met ? "met" : "MISSED");
    }
    return missed;
  }

 private:
  std::map<std::string, std::vector<double>> times_;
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
