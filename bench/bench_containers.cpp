// The price of the value model: building and encoding a large vector<double>
// and map<int64, string> as values, against the same work on std::vector and
// std::map with a hand-written little-endian encoder of the same bytes. Prints
// each value-model time as a ratio to its reference, measured in the same run.
// Packed vectors of a small structure and of vec3<float>: append every
// element, then read them all back with at, against the same on std::vector.
#include "Tavik_Blob.h"
#include "Tavik_NumericArray.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeHasher.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_UUId.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Signed, to match the loop counters; at() is therefore called with a cast to uint64_t.
constexpr int64_t Count = 100000;

// Appends the bytes as they lie in memory, so numbers keep the byte order of the host.
void put(Tavik::Blob &blob, const void *data, size_t size) {
  const auto *bytes = static_cast<const uint8_t *>(data);
  blob.insert(blob.end(), bytes, bytes + size);
}

std::string text(int64_t i) { return "value-" + std::to_string(i); }

// The encoding is an 8-byte count followed by 8 bytes per element, 800,008 bytes for 100,000
// doubles. Building and encoding are both inside the timed loop.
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

// The type and the codec are made once, outside the timing. Each element becomes a ValueDouble
// object before it is appended, a cost the reference does not have. The packed benchmarks further
// down pass true where this one passes false to ValueVector::make.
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
    // 7919 shares no factor with 100,000, so the products modulo Count visit every key from 0 to
    // 99,999 exactly once, out of order: 0, 7919, 15838, and at i = 13 it wraps to 2947. No key
    // repeats, so emplace never drops an entry. Another Count must keep this property.
    for (int64_t i = 0; i < Count; ++i)
      map.emplace((i * 7919) % Count, text(i));
    Tavik::Blob blob;
    uint64_t n = map.size();
    put(blob, &n, 8);
    // std::map walks its keys in ascending order, so the output does not depend on the insertion
    // order. An entry is the 8-byte key, the 8-byte length and the characters without a
    // terminator: key 0 with "value-0" takes 8 + 8 + 7 = 23 bytes.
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
    // Uses the same key sequence and texts as the reference, so both maps end up with the same
    // 100,000 entries after the same pattern of insertions.
    for (int64_t i = 0; i < Count; ++i)
      map->set(Tavik::ValueInt64::make((i * 7919) % Count), Tavik::ValueString::make(text(i)));
    Tavik::Blob blob = Tavik::ValueEncoder::encode(map, codec);
    benchmark::DoNotOptimize(blob.data());
  }
}

// {int32 id, double x, double y}
const std::shared_ptr<Tavik::TypeStructure> &pointType() {
  // Built at the first call and shared by all later ones. The order of the addField calls matters:
  // the benchmarks pass and read field values by position, 0 for id, 1 for x and 2 for y.
  static const auto type = [] {
    using namespace Tavik;
    auto descriptor = TypeStructureDescriptor::make("Point", "");
    descriptor->addField("id", TypeInt32::Instance(), "");
    descriptor->addField("x", TypeDouble::Instance(), "");
    descriptor->addField("y", TypeDouble::Instance(), "");
    TypeName name(NameSpace(UUId::parseStr("0c5e8a4d-1f2b-4e6a-9b3c-7d8e9f0a1b2c"), "Bench"), "Point");
    // The hash that identifies the type is taken from the name and the descriptor, so every field
    // must have been added before this.
    return TypeStructure::make(name, TypeHasher::hashStructure(name, descriptor), descriptor);
  }();
  return type;
}

// The plain counterpart of pointType, with the same fields in the same order. The compiler may pad
// after id to align the doubles.
struct Point {
  int32_t id;
  double x, y;
};

void PackedStructure_Reference(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<Point> points;
    points.reserve(Count);
    for (int64_t i = 0; i < Count; ++i)
      points.push_back({int32_t(i), double(i) * 0.5, double(i) * 0.25});
    // Summing every field makes the loop read all of the data, and handing the sum to
    // DoNotOptimize keeps the compiler from dropping the work.
    double sum = 0;
    for (const auto &point : points)
      sum += point.x + point.y + point.id;
    benchmark::DoNotOptimize(sum);
  }
}

void PackedStructure_Value(benchmark::State &state) {
  using namespace Tavik;
  const auto &type = pointType();
  auto vectorType = TypeVector::make(type);
  auto codec = StreamBinaryCodec::Instance();
  for (auto _ : state) {
    auto vector = ValueVector::make(vectorType, true, codec);
    vector->reserve(Count);
    for (int64_t i = 0; i < Count; ++i) {
      // The values go in field order, without names; swapping two of them would put them in the
      // wrong fields.
      auto point =
          ValueStructure::makeRead(type, {ValueInt32::make(int32_t(i)), ValueDouble::make(double(i) * 0.5),
                                          ValueDouble::make(double(i) * 0.25)});
      vector->append(point);
    }
    double sum = 0;
    for (int64_t i = 0; i < Count; ++i) {
      // Reading goes through the value model as well: at gives a value that is cast back to a
      // structure, and its fields are then picked by position. The sum adds the same three numbers
      // as the reference.
      auto point = ValueStructure::cast(vector->at(uint64_t(i)));
      auto fields = point->values();
      sum += valueAs<ValueDouble>(*fields[1]).value + valueAs<ValueDouble>(*fields[2]).value +
             valueAs<ValueInt32>(*fields[0]).value;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// count of one structure over the packed vector: the elements are compared in
// place, without an object each.
void PackedStructureCount_Reference(benchmark::State &state) {
  // The vector is filled before the loop, so only the counting is timed. With i % 100 there are
  // 100 distinct points, each occurring 1,000 times, and the predicate below finds the 1,000 with
  // id 7, x 3.5 and y 0.
  std::vector<Point> points;
  for (int64_t i = 0; i < Count; ++i)
    points.push_back({int32_t(i % 100), double(i % 100) * 0.5, 0.0});
  for (auto _ : state) {
    auto found = std::count_if(points.begin(), points.end(),
                               [](const Point &p) { return p.id == 7 && p.x == 3.5 && p.y == 0.0; });
    benchmark::DoNotOptimize(found);
  }
}

void PackedStructureCount_Value(benchmark::State &state) {
  using namespace Tavik;
  const auto &type = pointType();
  auto vector = ValueVector::make(TypeVector::make(type), true, StreamBinaryCodec::Instance());
  // Makes the same points as the reference does, for the elements as well as for the probe.
  auto point = [&](int64_t i) {
    return ValueStructure::makeRead(type, {ValueInt32::make(int32_t(i % 100)),
                                           ValueDouble::make(double(i % 100) * 0.5), ValueDouble::make(0.0)});
  };
  for (int64_t i = 0; i < Count; ++i)
    vector->append(point(i));
  // Equal to the elements at 7, 107, 207 and so on, 1,000 matches in all. It is a separate object,
  // so a match has to come from comparing contents.
  auto probe = point(7);
  for (auto _ : state)
    benchmark::DoNotOptimize(vector->count(probe));
}

void PackedVec3_Reference(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<std::array<float, 3>> vecs;
    vecs.reserve(Count);
    for (int64_t i = 0; i < Count; ++i)
      vecs.push_back({float(i), float(i) * 0.5f, float(i) * 0.25f});
    // The total grows far past 2^24, where a float no longer holds every whole number, so it is
    // rounded. It only keeps the reads alive and is compared with nothing.
    float sum = 0;
    for (const auto &vec : vecs)
      sum += vec[0] + vec[1] + vec[2];
    benchmark::DoNotOptimize(sum);
  }
}

void PackedVec3_Value(benchmark::State &state) {
  using namespace Tavik;
  auto type = TypeVec::make(TypeFloat::Instance(), 3);
  auto vectorType = TypeVector::make(type);
  auto codec = StreamBinaryCodec::Instance();
  for (auto _ : state) {
    auto vector = ValueVector::make(vectorType, true, codec);
    vector->reserve(Count);
    for (int64_t i = 0; i < Count; ++i) {
      auto vec = ValueVec::make(type);
      // The components are written through a pointer into the new vec's own array, and all three
      // are set before the vec is appended.
      float *v = vec->array()->getFloats("bench");
      v[0] = float(i);
      v[1] = float(i) * 0.5f;
      v[2] = float(i) * 0.25f;
      vector->append(vec);
    }
    float sum = 0;
    for (int64_t i = 0; i < Count; ++i) {
      auto vec = ValueVec::cast(vector->at(uint64_t(i)));
      const float *v = vec->array()->getFloats("bench");
      sum += v[0] + v[1] + v[2];
    }
    benchmark::DoNotOptimize(sum);
  }
}

// main builds the names it looks up from a common stem plus "_Value" or "_Reference", so a renamed
// function must be renamed there too.
BENCHMARK(VectorDouble_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(VectorDouble_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(MapInt64String_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(MapInt64String_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(PackedStructure_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(PackedStructure_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(PackedStructureCount_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(PackedStructureCount_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(PackedVec3_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(PackedVec3_Value)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  // The reporter collects the times during this run, so the ratios can only be asked for
  // afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *name :
       {"VectorDouble", "MapInt64String", "PackedStructure", "PackedStructureCount", "PackedVec3"}) {
    // The value model's time is on top, so 3.00 means it took three times as long as the standard
    // container and lower is better. A pair for which the reporter gives no ratio is left out of
    // the output.
    if (auto ratio = reporter.ratio(std::string(name) + "_Value", std::string(name) + "_Reference"))
      std::printf("%s: value model / std container = %.2f\n", name, *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
