// The HTML representation of a structure holding a vector of 100,000 int32
// and a map of 10,000 string entries, against nlohmann/json dumping the same
// data (built once, outside the timing). Prints the speed ratio: the dump's
// time over the HTML view's time, measured in the same run.
#include "Tavik_HtmlValueRenderer.h"
#include "Tavik_NameSpace.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

using namespace Tavik;

// The result line in main spells both counts out as text, so a new value here needs the same
// change there.
constexpr int64_t VectorCount = 100000;
constexpr int64_t MapCount = 10000;

// Each loop computes its data once and feeds it to both sides, so the renderer and the dump work
// on equal content. The vector and the map are made with the same type objects that the
// structure's fields were declared with.
struct HtmlFixture {
  HtmlFixture() {
    auto descriptor = TypeStructureDescriptor::make("Sample", "");
    const auto vectorType = TypeVector::make(TypeInt32::Instance());
    const auto mapType = TypeMap::make(TypeString::Instance(), TypeString::Instance());
    descriptor->addField("numbers", vectorType, "");
    descriptor->addField("names", mapType, "");
    const NameSpace ns(UUId::parse("3c1f7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "bench");
    auto type = TypeStructure::make(TypeName(ns, "Sample"), UUId::create(), descriptor);
    auto numbers = ValueVector::make(vectorType, true, StreamBinaryCodec::Instance());
    auto names = ValueMap::make(mapType);
    nlohmann::json jsonNumbers = nlohmann::json::array();
    nlohmann::json jsonNames = nlohmann::json::object();
    for (int64_t i = 0; i < VectorCount; ++i) {
      // The remainder lies in 0 to 1000002, so the number lies in -500000 to 500002 and fits an
      // int32. For i = 1 it is 7919 - 500000 = -492081. The numbers differ in sign and in length.
      const int32_t number = int32_t(i * 7919 % 1000003) - 500000;
      numbers->append(ValueInt32::make(number));
      jsonNumbers.push_back(number);
    }
    for (int64_t i = 0; i < MapCount; ++i) {
      const std::string key = "key-" + std::to_string(i);
      const std::string text = "name number " + std::to_string(i);
      names->set(ValueString::make(key), ValueString::make(text));
      jsonNames[key] = text;
    }
    auto structure = ValueStructure::make(type);
    structure->set("numbers", numbers);
    structure->set("names", names);
    value = structure;
    json = nlohmann::json::object();
    // Moved rather than copied: neither local is used after this.
    json["numbers"] = std::move(jsonNumbers);
    json["names"] = std::move(jsonNames);
  }
  std::shared_ptr<const Value> value;
  nlohmann::json json;
};

// Built on the first call, which main makes before the benchmarks run, and shared by both of them.
const HtmlFixture &htmlFixture() {
  static const HtmlFixture instance;
  return instance;
}

void Representation_Reference(benchmark::State &state) {
  const auto &f = htmlFixture();
  for (auto _ : state) {
    std::string text = f.json.dump();
    benchmark::DoNotOptimize(text.data());
  }
}

void Representation_Html(benchmark::State &state) {
  const auto &f = htmlFixture();
  for (auto _ : state) {
    // The string is made and freed inside the timed iteration, as in the reference.
    std::string text = HtmlValueRenderer::representation(f.value);
    benchmark::DoNotOptimize(text.data());
  }
}

BENCHMARK(Representation_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(Representation_Html)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  htmlFixture();
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reference comes first, so this is its time divided by the view's: 0.2 means that the view
  // takes five times as long as the dump. Without a ratio nothing is printed. Both strings have to
  // match the function names given to BENCHMARK.
  if (auto ratio = reporter.ratio("Representation_Reference", "Representation_Html"))
    std::printf("HTML representation of 100,000 int32 and 10,000 map entries: speed / nlohmann dump = %.2f "
                "(goal >= 0.2)\n",
                *ratio);
  benchmark::Shutdown();
  return 0;
}
