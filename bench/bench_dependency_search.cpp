// The recursion search of the KQM checkers (DependencySearch) asked for
// every node of one large strongly connected component in which every node
// has two dependents: node i depends on i + 1 and i + 2, around a ring of n.
// Reference, in the same run: making the search over the same table (its
// components, found once, take time in proportion to the table). Prints the
// time of the searches over the reference at 1,000 and 10,000 nodes, the
// searches' time at 10,000 over 1,000 and that of making the search and
// asking every node, as a checker does (goal at most 12 for ten times the
// nodes).
#include "Tavik_KQMPChecker.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>

namespace {

std::map<int, std::set<int>> ringTable(int n) {
  std::map<int, std::set<int>> table;
  for (int i = 0; i < n; ++i)
    table[i] = {(i + 1) % n, (i + 2) % n};
  return table;
}

void SearchAll(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto table = ringTable(n);
  const Tavik::KQMP::DependencySearch<int> search(table);
  for (auto _ : state) {
    int found = 0;
    for (int origin = 0; origin < n; ++origin)
      found += search.find(origin).has_value() ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
}

void MakeSearch(benchmark::State &state) {
  const auto table = ringTable(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Tavik::KQMP::DependencySearch<int> search(table);
    benchmark::DoNotOptimize(&search);
  }
}

BENCHMARK(SearchAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *n : {"1000", "10000"}) {
    if (auto ratio = reporter.ratio(std::string("SearchAll/") + n, std::string("MakeSearch/") + n))
      std::printf("%s nodes: searches over making the search %.2f\n", n, *ratio);
  }
  if (auto ratio = reporter.ratio("SearchAll/10000", "SearchAll/1000"))
    std::printf("searches, 10,000 nodes over 1,000: %.2f (goal at most 12)\n", *ratio);
  const auto whole = [&](const char *n) {
    return *reporter.best(std::string("SearchAll/") + n) + *reporter.best(std::string("MakeSearch/") + n);
  };
  if (reporter.best("SearchAll/1000") && reporter.best("MakeSearch/10000"))
    std::printf("making the search and asking every node, 10,000 nodes over 1,000: %.2f (goal at most 12)\n",
                whole("10000") / whole("1000"));
  benchmark::Shutdown();
  return 0;
}
