// The price of the value model: building and encoding a large vector<double>
// and map<int64, string> as values, against the same work on std::vector and
// std::map with a hand-written little-endian encoder of the same bytes. Prints
// each value-model time as a ratio to its reference, measured in the same run.
#include "Tavik_Blob.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeVector.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueVector.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t Count = 100000;

void put(Tavik::Blob &blob, const void *data, size_t size) {
  const auto *bytes = static_cast<const uint8_t *>(data);
  blob.insert(blob.end(), bytes, bytes + size);
}

std::string text(int64_t i) { return "value-" + std::to_string(i); }

void VectorDouble_Reference(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<double> values;
    values.reserve(Count);
    for (int64_t i = 0; i < Count; ++i)
      values.push_back(double(i) * 0.5);
    Tavik::Blob blob;
    uint64_t n = values.size();
    put(blob, &n, 8);
    put(blob, values.data(), values.size() * 8);
    benchmark::DoNotOptimize(blob.data());
  }
}

void VectorDouble_Value(benchmark::State &state) {
  auto type = Tavik::TypeVector::make(Tavik::TypeDouble::Instance());
  auto codec = Tavik::StreamBinaryCodec::Instance();
  for (auto _ : state) {
    auto vector = Tavik::ValueVector::make(type, false, codec);
    vector->reserve(Count);
    for (int64_t i = 0; i < Count; ++i)
      vector->append(Tavik::ValueDouble::make(double(i) * 0.5));
    Tavik::Blob blob = Tavik::ValueEncoder::encode(vector, codec);
    benchmark::DoNotOptimize(blob.data());
  }
}

void MapInt64String_Reference(benchmark::State &state) {
  for (auto _ : state) {
    std::map<int64_t, std::string> map;
    for (int64_t i = 0; i < Count; ++i)
      map.emplace((i * 7919) % Count, text(i));
    Tavik::Blob blob;
    uint64_t n = map.size();
    put(blob, &n, 8);
    for (const auto &[key, value] : map) {
      uint64_t length = value.size();
      put(blob, &key, 8);
      put(blob, &length, 8);
      put(blob, value.data(), value.size());
    }
    benchmark::DoNotOptimize(blob.data());
  }
}

void MapInt64String_Value(benchmark::State &state) {
  auto type = Tavik::TypeMap::make(Tavik::TypeInt64::Instance(), Tavik::TypeString::Instance());
  auto codec = Tavik::StreamBinaryCodec::Instance();
  for (auto _ : state) {
    auto map = Tavik::ValueMap::make(type);
    for (int64_t i = 0; i < Count; ++i)
      map->set(Tavik::ValueInt64::make((i * 7919) % Count), Tavik::ValueString::make(text(i)));
    Tavik::Blob blob = Tavik::ValueEncoder::encode(map, codec);
    benchmark::DoNotOptimize(blob.data());
  }
}

BENCHMARK(VectorDouble_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorDouble_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(MapInt64String_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(MapInt64String_Value)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *name : {"VectorDouble", "MapInt64String"}) {
    if (auto ratio = reporter.ratio(std::string(name) + "_Value", std::string(name) + "_Reference"))
      std::printf("%s: value model / std container = %.2f\n", name, *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
