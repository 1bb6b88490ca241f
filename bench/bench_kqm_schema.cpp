// Time from KQM text to a registry for generated schemas of 1, 10 and 100
// thousand lines in the shape real schemas take: documented concept
// hierarchies, clubs with members, documented enumerations, structures that
// use each other within and across namespaces, and attachments. Measures the
// whole road (KQMHelper::parse: lexing, parsing, checkers, model, registry)
// and the parse alone (lexing, parsing and the walk), and prints each time as
// a ratio to the 1,000-line schema, and the 100,000-line time as a ratio to
// the 10,000-line one, measured in the same run, against the ratio of the
// line counts: the cost should grow linearly.
#include "../tests/cpp/kqmp_test_driver.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One block of the schema: 25 lines. Every structure uses the two before it,
// the first ones of a namespace those at the end of the namespace before, so
// that the structures form one long web of uses; concepts likewise form one
// hierarchy across namespaces.
void kqmSchemaBlock(std::string &text, int64_t ns, int64_t j, bool first) {
  const std::string n = std::to_string(j);
  const std::string prev = std::to_string(j - 1);
  const std::string before = std::to_string(j - 2);
  const std::string lastNs = "N" + std::to_string(ns - 1) + "::";
  text += "  \"\"\"Concept " + n + " of the hierarchy.\"\"\"\n";
  if (j > 0) {
    text += "  concept C" + n + " is a C" + prev + ";\n";
  } else if (!first) {
    text += "  concept C0 is a " + lastNs + "C1;\n";
  } else {
    text += "  concept C0;\n";
  }
  text += "  \"\"\"Club " + n + ".\"\"\"\n";
  text += "  club K" + n + ";\n";
  text += "  membership K" + n + " C" + n + ";\n";
  text += "  \"\"\"Colours of block " + n + ".\"\"\"\n";
  text += "  enum E" + n + " {\n";
  text += "    \"\"\"The first.\"\"\" Red,\n";
  text += "    Green,\n";
  text += "    \"\"\"The last.\"\"\" Blue\n";
  text += "  };\n";
  text += "  \"\"\"Structure " + n + ".\"\"\"\n";
  text += "  struct S" + n + " {\n";
  text += "    \"\"\"A count.\"\"\" int32 count = 1;\n";
  text += "    string name = \"text\";\n";
  if (j >= 2) {
    text += "    optional<S" + prev + "> previous;\n";
    text += "    vector<S" + before + "> history;\n";
  } else if (!first) {
    text += "    optional<" + lastNs + "S1> previous;\n";
    text += "    vector<" + lastNs + "S0> history;\n";
  } else {
    text += "    optional<string> previous;\n";
    text += "    vector<string> history;\n";
  }
  text += "    map<uuid, E" + n + "> colours;\n";
  text += "    key<C" + n + "> owner;\n";
  text += "    key<K" + n + "> group;\n";
  text += "    vec<float, 3> position = {1.5, -2, 3e2};\n";
  text += "  };\n";
  text += "  \"\"\"Attachment " + n + ".\"\"\"\n";
  text += "  attachment<C" + n + ", S" + n + "> A" + n + ";\n";
}

// Namespaces of about 1,000 lines (40 blocks); the first two blocks of each
// namespace but the first use S0, S1 and C1 of the namespace before.
std::string kqmSchemaGenerate(int64_t lines) {
  constexpr int64_t BlockLines = 25;
  constexpr int64_t BlocksPerNameSpace = 40;
  std::string text;
  int64_t written = 0;
  for (int64_t ns = 0; written + BlockLines + 2 <= lines; ++ns) {
    char uuid[64];
    std::snprintf(uuid, sizeof(uuid), "{%08llx-2222-3333-4444-555555555555}",
                  static_cast<unsigned long long>(ns));
    text += "namespace N" + std::to_string(ns) + " " + uuid + " {\n";
    written += 2;
    for (int64_t j = 0; j < BlocksPerNameSpace && written + BlockLines <= lines; ++j) {
      kqmSchemaBlock(text, ns, j, ns == 0);
      written += BlockLines;
    }
    text += "};\n";
  }
  return text;
}

enum class KQMSchemaRoad { Parse, Registry };

void kqmSchemaRun(benchmark::State &state, KQMSchemaRoad road) {
  const std::string text = kqmSchemaGenerate(state.range(0));
  const auto once = [&]() {
    if (road == KQMSchemaRoad::Parse) {
      kqmp_test::Driver driver(kqmp_test::source(text));
      const bool walked = driver.walk() && !driver.report->hasError();
      benchmark::DoNotOptimize(driver.definitions.get());
      return walked;
    }
    kqmp_test::Parse parse(kqmp_test::source(text));
    const bool parsed = parse.run();
    benchmark::DoNotOptimize(parse.registry.get());
    return parsed;
  };
  // One untimed run first, so that a large schema does not pay its first
  // touch of fresh memory in its only timed iteration.
  if (!once()) {
    state.SkipWithError("the generated schema does not parse");
    return;
  }
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("the generated schema does not parse");
      break;
    }
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void SchemaToRegistry(benchmark::State &state) { kqmSchemaRun(state, KQMSchemaRoad::Registry); }
void ParseSchema(benchmark::State &state) { kqmSchemaRun(state, KQMSchemaRoad::Parse); }

// Best of three runs of each: the machine may be shared. The runs of all the
// sizes are interleaved (see main), so that the load of other tenants, which
// comes and goes over seconds, falls on every size alike and not on the one
// that happened to run then.
BENCHMARK(SchemaToRegistry)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3);
BENCHMARK(ParseSchema)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  // The untimed first run touches the memory a size needs; it stays with the
  // process, so that the timed runs measure the road, not page faults.
  BenchSupport::keepFreedMemory();
  // A flag on the command line still has the last word.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char *> arguments(argv, argv + argc);
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string suffix = "/min_time:0.500/repeats:3";
  for (const std::string name : {"SchemaToRegistry", "ParseSchema"}) {
    for (const char *lines : {"10000", "100000"}) {
      if (auto ratio = reporter.ratio(name + "/" + lines + suffix, name + "/1000" + suffix))
        std::printf("%s of %s lines / 1000 lines = %.2f (lines x%.0f)\n", name.c_str(), lines, *ratio,
                    std::stod(lines) / 1000);
    }
    if (auto ratio = reporter.ratio(name + "/100000" + suffix, name + "/10000" + suffix))
      std::printf("%s of 100000 lines / 10000 lines = %.2f (lines x10)\n", name.c_str(), *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
