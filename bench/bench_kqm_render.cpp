// A model of 2,000 structures of 10 fields each written back as KQM text,
// against the model's JSON form (JsonKQMDefinitionsEncoder::json_encode) of
// the same model. Prints the speed ratio: the JSON encoder's time over the
// text renderer's time, measured in the same run.
#include "Tavik_JsonKQMDefinitionsEncoder.h"
#include "Tavik_KQMDefinitions.h"
#include "Tavik_KQMDefinitionsRenderer.h"
#include "Tavik_KQMDefinitionsRendererText.h"
#include "Tavik_KQMLiteral.h"
#include "Tavik_KQMType.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace Tavik;

// The result line in main names both counts as text. The field count also has to stay above 9 for
// the structures to refer to each other, since the reference is put in field 9.
constexpr int StructureCount = 2000;
constexpr int FieldCount = 10;

// Builds a chain: S1 has a field of type S0, S2 one of type S1, and so on up to S1999. A structure
// is appended after the one it refers to.
std::shared_ptr<KQMDefinitions> kqmRenderModel() {
  auto model = KQMDefinitions::make();
  const NameSpace ns(UUId::parse("5d1f7a52-3b7e-4c1f-9a0e-2d4b8c9e1f30"), "bench");
  const KQMTypePtr types[] = {KQMTypeReference::Int32(), KQMTypeReference::String(),
                              KQMTypeVector::make(KQMTypeReference::Double()),
                              KQMTypeMap::make(KQMTypeReference::String(), KQMTypeReference::Int64())};
  for (int s = 0; s < StructureCount; ++s) {
    std::vector<std::shared_ptr<KQMStructureField>> fields;
    for (int f = 0; f < FieldCount; ++f) {
      std::shared_ptr<KQMLiteral> value = KQMLiteralValue::make(KQMLiteralDomain::None, "");
      // The four types take turns: fields 0, 4 and 8 are Int32, 1 and 5 String, 2 and 6 vectors, 3
      // and 7 maps. Field 9 falls on String, which only S0 keeps.
      KQMTypePtr type = types[f % 4];
      // Only field 0 gets a default value, the structure's number, and its type is Int32, so an
      // integer literal suits it. The other fields keep the empty literal of domain None.
      if (f == 0)
        value = KQMLiteralValue::make(KQMLiteralDomain::Integer, std::to_string(s));
      if (f == 9 && s > 0) // a field of the previous structure's type
        type = KQMTypeReference::make(TypeName(ns, "S" + std::to_string(s - 1)),
                                      KQMTypeReferenceDomain::Structure);
      fields.push_back(KQMStructureField::make("field" + std::to_string(f), type, value, ""));
    }
    model->structures.push_back(
        KQMStructure::make(TypeName(ns, "S" + std::to_string(s)), std::move(fields), "", UUId::create()));
  }
  return model;
}

// The model is made on the first call; both benchmarks then read the same one.
const std::shared_ptr<KQMDefinitions> &kqmRenderFixture() {
  static const std::shared_ptr<KQMDefinitions> model = kqmRenderModel();
  return model;
}

void Render_Reference(benchmark::State &state) {
  const auto &model = kqmRenderFixture();
  for (auto _ : state) {
    std::string text = JsonKQMDefinitionsEncoder::json_encode(model);
    benchmark::DoNotOptimize(text.data());
  }
}

void Render_Text(benchmark::State &state) {
  const auto &model = kqmRenderFixture();
  // Made once, outside the timing, while the text renderer below is made anew for each render and
  // is part of the measured time.
  const auto configuration = KQMDefinitionsRenderConfiguration::make(false, false);
  for (auto _ : state) {
    std::string text = KQMDefinitionsRenderer::render(model, configuration,
                                                      KQMDefinitionsRendererText::make(configuration), {});
    benchmark::DoNotOptimize(text.data());
  }
}

BENCHMARK(Render_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(Render_Text)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  kqmRenderFixture();
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The JSON encoder's time divided by the text renderer's: 0.5 means that the KQM text takes
  // twice as long.
  if (auto ratio = reporter.ratio("Render_Reference", "Render_Text"))
    std::printf("KQM text of 2,000 structures of 10 fields: speed / JSON form = %.2f (goal >= 0.5)\n",
                *ratio);
  benchmark::Shutdown();
  return 0;
}
