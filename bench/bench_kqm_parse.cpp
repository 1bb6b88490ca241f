// Parse time of generated KQM sources of 1, 10 and 100 thousand lines (lexer,
// nesting check, parser and the walk that builds the parse tree). The cost
// should grow linearly: prints each time as a ratio to the 1,000-line source,
// measured in the same run, against the ratio of the line counts. Each size is
// measured in steady state, after one untimed parse of it.
#include "../tests/cpp/kqmp_test_driver.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A source of lines lines: namespaces of 1,000 lines holding concepts,
// enumerations, structures with nested types and default values, and
// attachments; one definition per line.
std::string generate(int64_t lines) {
  std::string text;
  int64_t written = 0;
  int64_t ns = 0;
  while (written < lines) {
    char uuid[64];
    std::snprintf(uuid, sizeof(uuid), "{%08llx-2222-3333-4444-555555555555}",
                  static_cast<unsigned long long>(ns));
    text += "namespace N" + std::to_string(ns) + " " + uuid + " {\n";
    ++written;
    for (int64_t i = 0; i < 998 && written < lines - 1; ++i, ++written) {
      const std::string n = std::to_string(i);
      switch (i % 4) {
      case 0: text += "\"\"\"A concept.\"\"\" concept C" + n + (i == 0 ? ";\n" : " is a C0;\n"); break;
      case 1: text += "enum E" + n + " { Red, Green, \"\"\"doc\"\"\" Blue };\n"; break;
      case 2:
        text += "struct S" + n +
                " { int32 a = 1; optional<vector<string>> b; map<uuid, tuple<float, vec<double, 3>>> c; "
                "vec<float, 3> d = {1.5, -2, 3e2}; string e = \"text\"; };\n";
        break;
      default: text += "attachment<C0, S2> A" + n + ";\n"; break;
      }
    }
    text += "};\n";
    ++written;
    ++ns;
  }
  return text;
}

// Lexing, parsing and the walk; with checked, also the five checker phases.
void parse(benchmark::State &state, bool checked) {
  const std::string text = generate(state.range(0));
  // One untimed parse first: the first parse of a size takes its memory fresh
  // from the system (page faults on first touch), which a large source would
  // otherwise pay in its only timed iteration while a small one spreads it
  // over many.
  {
    kqmp_test::Driver warmUp(kqmp_test::source(text));
    checked ? warmUp.run() : warmUp.walk();
  }
  for (auto _ : state) {
    kqmp_test::Driver driver(kqmp_test::source(text));
    if (!(checked ? driver.run() : driver.walk()) || driver.report->hasError()) {
      state.SkipWithError("the generated source does not parse");
      break;
    }
    benchmark::DoNotOptimize(driver.definitions.get());
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void ParseKQM(benchmark::State &state) { parse(state, false); }
void ParseAndCheckKQM(benchmark::State &state) { parse(state, true); }

BENCHMARK(ParseKQM)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(ParseAndCheckKQM)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string name : {"ParseKQM", "ParseAndCheckKQM"}) {
    for (const char *lines : {"10000", "100000"}) {
      if (auto ratio = reporter.ratio(name + "/" + lines + "/min_time:0.500", name + "/1000/min_time:0.500"))
        std::printf("%s of %s lines / 1000 lines = %.2f (lines x%.0f)\n", name.c_str(), lines, *ratio,
                    std::stod(lines) / 1000);
    }
  }
  benchmark::Shutdown();
  return 0;
}
