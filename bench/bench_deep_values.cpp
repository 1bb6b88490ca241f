// Deep values: building a chain of n levels, each level a new container that
// holds the one before, and tearing it down again. Each store checks that the
// value stored does not hold the container, so this measures what that check
// costs as the value stored grows deeper. Three shapes:
// - vector<any> chains built by append (each level's vector holds the last
//   level in an any box);
// - structures whose any field holds the last level, set by set;
// - diamonds: vector<any> levels that hold the last level twice;
// - and, for the price of the teardown on flat values, a vector<any> of n
//   structures whose any field holds a number.
// Prints, for each shape, the time of 2n levels over the time of n: about 2
// when the cost per level does not grow with the depth. Each runs three times
// and the best counts: the machine may be shared.
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeName.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVector.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVector.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Tavik;

std::shared_ptr<TypeVector> deepValuesAnyVector() {
  static const auto type = TypeVector::make(TypeAny::Instance());
  return type;
}

std::shared_ptr<TypeStructure> deepValuesNode() {
  static const auto type = [] {
    auto descriptor = TypeStructureDescriptor::make("Node", "");
    descriptor->addField("next", TypeAny::Instance(), "");
    UUId::Bytes bytes{};
    bytes[0] = 0x4e;
    return TypeStructure::make(TypeName("Node"), UUId(bytes), descriptor);
  }();
  return type;
}

void VectorChain(benchmark::State &state) {
  const auto levels = state.range(0);
  for (auto _ : state) {
    auto last = ValueVector::make(deepValuesAnyVector(), false, StreamBinaryCodec::Instance());
    for (int64_t i = 1; i < levels; ++i) {
      auto next = ValueVector::make(deepValuesAnyVector(), false, StreamBinaryCodec::Instance());
      next->append(ValueAny::make(std::move(last)));
      last = std::move(next);
    }
    benchmark::DoNotOptimize(last.get());
  }
}

void StructureChain(benchmark::State &state) {
  const auto levels = state.range(0);
  for (auto _ : state) {
    auto last = ValueStructure::make(deepValuesNode());
    for (int64_t i = 1; i < levels; ++i) {
      auto next = ValueStructure::make(deepValuesNode());
      next->set("next", ValueAny::make(std::move(last)));
      last = std::move(next);
    }
    benchmark::DoNotOptimize(last.get());
  }
}

void Diamond(benchmark::State &state) {
  const auto levels = state.range(0);
  for (auto _ : state) {
    auto last = ValueVector::make(deepValuesAnyVector(), false, StreamBinaryCodec::Instance());
    for (int64_t i = 1; i < levels; ++i) {
      auto next = ValueVector::make(deepValuesAnyVector(), false, StreamBinaryCodec::Instance());
      next->append(ValueAny::make(last));
      next->append(ValueAny::make(last));
      last = std::move(next);
    }
    benchmark::DoNotOptimize(last.get());
  }
}

void Wide(benchmark::State &state) {
  const auto count = state.range(0);
  auto number = ValueInt32::make(7);
  for (auto _ : state) {
    auto vector = ValueVector::make(deepValuesAnyVector(), false, StreamBinaryCodec::Instance());
    vector->reserve(static_cast<uint64_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      auto node = ValueStructure::make(deepValuesNode());
      node->set("next", ValueAny::make(number));
      vector->append(ValueAny::make(std::move(node)));
    }
    benchmark::DoNotOptimize(vector.get());
  }
}

const std::vector<int64_t> DeepValuesLevels = {10000, 20000, 50000, 100000};

void deepValuesArguments(benchmark::internal::Benchmark *benchmark) {
  for (int64_t levels : DeepValuesLevels)
    benchmark->Arg(levels);
  benchmark->Unit(benchmark::kMillisecond)->Repetitions(3);
}

BENCHMARK(VectorChain)->Apply(deepValuesArguments);
BENCHMARK(StructureChain)->Apply(deepValuesArguments);
BENCHMARK(Diamond)->Apply(deepValuesArguments);
BENCHMARK(Wide)->Apply(deepValuesArguments);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *name : {"VectorChain", "StructureChain", "Diamond", "Wide"}) {
    for (auto levels : {DeepValuesLevels[0], DeepValuesLevels[2]}) {
      const std::string n = std::string(name) + "/" + std::to_string(levels) + "/repeats:3";
      const std::string twice = std::string(name) + "/" + std::to_string(2 * levels) + "/repeats:3";
      if (auto ratio = reporter.ratio(twice, n))
        std::printf("%s: %lld levels / %lld levels = %.2f\n", name, static_cast<long long>(2 * levels),
                    static_cast<long long>(levels), *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
