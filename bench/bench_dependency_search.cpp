// The recursion search of the KQM checkers (DependencySearch) asked for
// every node of one large strongly connected component in which every node
// has two dependents: node i depends on i + 1 and i + 2, around a ring of n.
// Reference, in the same run: making the search over the same table (its
// components, found once, take time in proportion to the table). Prints the
// time of the searches over the reference at 1,000, 10,000 and 100,000
// nodes, and for each tenfold step the searches' growth and that of making
// the search and asking every node, as a checker does (goal at most 12 for
// ten times the nodes). The tables of 1,000 nodes fit a core's own cache and
// those of 10,000 do not, so the first step also shows the cost of memory;
// the second, with both sizes past that cache, shows the algorithm's growth.
#include "Tavik_KQMPChecker.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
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

// The floor of making the search: one walk over the table it is made from,
// every key and every dependency, whose cost per node grows only as the
// table's nodes leave the caches.
void WalkTable(benchmark::State &state) {
  const auto table = ringTable(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    long sum = 0;
    for (const auto &[key, dependencies] : table)
      for (int d : dependencies)
        sum += key ^ d;
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(SearchAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkTable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *n : {"1000", "10000", "100000"}) {
    if (auto ratio = reporter.ratio(std::string("SearchAll/") + n, std::string("MakeSearch/") + n))
      std::printf("%s nodes: searches over making the search %.2f\n", n, *ratio);
  }
  const auto whole = [&](const std::string &n) -> std::optional<double> {
    const auto search = reporter.best("SearchAll/" + n);
    const auto make = reporter.best("MakeSearch/" + n);
    if (!search || !make)
      return std::nullopt;
    return *search + *make;
  };
  const std::pair<const char *, const char *> steps[] = {{"1000", "10000"}, {"10000", "100000"}};
  for (const auto &[small, large] : steps) {
    if (auto ratio = reporter.ratio(std::string("SearchAll/") + large, std::string("SearchAll/") + small))
      std::printf("searches, %s nodes over %s: %.2f (goal at most 12)\n", large, small, *ratio);
    const auto before = whole(small), after = whole(large);
    if (before && after)
      std::printf(
          "making the search and asking every node, %s nodes over %s: %.2f (goal at most 12; one walk "
          "over the table %.2f)\n",
          large, small, *after / *before,
          reporter.ratio(std::string("WalkTable/") + large, std::string("WalkTable/") + small).value_or(0));
  }
  benchmark::Shutdown();
  return 0;
}
