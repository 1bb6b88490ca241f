#pragma once

// The reporter of the benchmarks that print ratios after their runs: Google
// Benchmark's console output, plus the best time per iteration of each
// benchmark, kept under its function name and under its full name (with
// arguments). Minimum aggregates of repeated runs count as runs.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace BenchSupport {

class BestTimes : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto &run : runs) {
      if (run.error_occurred)
        continue;
      const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.run_type != Run::RT_Iteration && !minimum)
        continue;
      const double time = run.GetAdjustedRealTime();
      const std::string &function = run.run_name.function_name;
      remember(function.substr(0, function.find('/')), time);
      if (!minimum)
        remember(run.benchmark_name(), time);
    }
  }

  // The best time of a benchmark, if it ran without error.
  std::optional<double> best(const std::string &name) const {
    auto found = _times.find(name);
    if (found == _times.end())
      return std::nullopt;
    return found->second;
  }

  // best(numerator) / best(denominator), when both ran and the denominator
  // took some time.
  std::optional<double> ratio(const std::string &numerator, const std::string &denominator) const {
    auto top = best(numerator);
    auto bottom = best(denominator);
    if (!top || !bottom || *bottom <= 0)
      return std::nullopt;
    return *top / *bottom;
  }

private:
  void remember(const std::string &name, double time) {
    auto found = _times.find(name);
    if (found == _times.end() || time < found->second)
      _times[name] = time;
  }

  std::map<std::string, double> _times;
};

} // namespace BenchSupport
