// Encode and decode throughput of large numeric arrays for each codec, with
// the time of a memcpy of the same bytes measured alongside in every
// iteration: the counter "x_memcpy" is codec time / memcpy time.
#include "Tavik_Codec.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 1,048,576 elements make 8 MiB of doubles or 2 MiB of uint16_t values.
constexpr size_t kElements = 1 << 20;

template <class T> std::vector<T> values() {
  std::vector<T> v(kElements);
  for (size_t i = 0; i < v.size(); ++i) {
    // Doubles hold these integers exactly, up to 7,340,026. For uint16_t the cast wraps: i = 9362
    // gives 65535 and i = 9363 gives 65542, stored as 6.
    v[i] = static_cast<T>(i * 7 + 1);
  }
  return v;
}

// These overloads let the encode and decode templates pick the typed array call from the element
// type T.
void write(Tavik::StreamWriting &w, const double *v, uint64_t n) { w.writeDoubles(v, n); }
void write(Tavik::StreamWriting &w, const uint16_t *v, uint64_t n) { w.writeUInt16s(v, n); }
void read(Tavik::StreamReading &r, double *v, uint64_t n) { r.readDoubles(v, n); }
void read(Tavik::StreamReading &r, uint16_t *v, uint64_t n) { r.readUInt16s(v, n); }

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// One memcpy of the same bytes, into a buffer that is fresh like the codec's.
double memcpySeconds(const void *from, size_t bytes) {
  auto start = Clock::now();
  // The allocation and its zero fill fall inside the timing, so the reference costs more than the
  // bare memcpy. Moving them out would raise every x_memcpy value.
  std::vector<uint8_t> to(bytes);
  std::memcpy(to.data(), from, bytes);
  benchmark::DoNotOptimize(to.data());
  benchmark::ClobberMemory();
  return seconds(start, Clock::now());
}

template <class T> void encode(benchmark::State &state, const std::string &name) {
  auto codec = Tavik::Codec::check(name);
  auto input = values<T>();
  const size_t bytes = input.size() * sizeof(T);
  double codecTotal = 0, memcpyTotal = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto encoder = codec->createEncoder();
    write(*encoder, input.data(), input.size());
    Tavik::Blob out = encoder->endEncoding();
    benchmark::DoNotOptimize(out.data());
    // The clock stops while out is still alive, so freeing the result is not counted.
    // memcpySeconds likewise takes its end time before its buffer is freed.
    double t = seconds(start, Clock::now());
    state.SetIterationTime(t);
    codecTotal += t;
    memcpyTotal += memcpySeconds(input.data(), bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["x_memcpy"] = codecTotal / memcpyTotal;
}

template <class T> void decode(benchmark::State &state, const std::string &name) {
  auto codec = Tavik::Codec::check(name);
  auto input = values<T>();
  const size_t bytes = input.size() * sizeof(T);
  auto encoder = codec->createEncoder();
  write(*encoder, input.data(), input.size());
  const Tavik::Blob encoded = encoder->endEncoding();
  double codecTotal = 0, memcpyTotal = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // The output vector is created under the clock to match the fresh buffer in memcpySeconds. The
    // encoding was made once, before the loop, and is not timed.
    std::vector<T> out(input.size());
    auto decoder = codec->createDecoder(encoded);
    read(*decoder, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    double t = seconds(start, Clock::now());
    state.SetIterationTime(t);
    codecTotal += t;
    // This copies the array's byte count out of the encoded blob, so a codec listed in registerAll
    // must produce at least that many bytes for these inputs.
    memcpyTotal += memcpySeconds(encoded.data(), bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["x_memcpy"] = codecTotal / memcpyTotal;
}

void registerAll() {
  for (const std::string name : {"StreamBinary", "StreamRaw", "StreamTokenBinary"}) {
    // The lambda captures name by value because it runs later, from main, when the loop variable
    // is gone. Three codecs with four benchmarks each give twelve, named like
    // encode/StreamRaw/doubles.
    benchmark::RegisterBenchmark(("encode/" + name + "/doubles").c_str(), [name](benchmark::State &s) {
      encode<double>(s, name);
    })->UseManualTime();
    benchmark::RegisterBenchmark(("decode/" + name + "/doubles").c_str(), [name](benchmark::State &s) {
      decode<double>(s, name);
    })->UseManualTime();
    benchmark::RegisterBenchmark(("encode/" + name + "/uint16s").c_str(), [name](benchmark::State &s) {
      encode<uint16_t>(s, name);
    })->UseManualTime();
    benchmark::RegisterBenchmark(("decode/" + name + "/uint16s").c_str(), [name](benchmark::State &s) {
      decode<uint16_t>(s, name);
    })->UseManualTime();
  }
}

} // namespace

int main(int argc, char **argv) {
  // Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered by
  // then and selected by the command line flags that Initialize reads.
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
