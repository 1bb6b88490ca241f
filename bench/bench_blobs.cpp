// Blob views and encoders over 10^7 floats, against plain loops over a
// std::vector<float> in the same run. Two references each:
// - Raw: the bare loop (sum the floats; push them back), what the numbers cost
//   without values;
// - Values: the same loop handing out or taking in one float value per
//   element, as the view and the encoder must (a new ValueFloat per read, the
//   float of a given ValueFloat per write).
// Prints each reference time / blob time: 1 is as fast as the reference.
#include "Tavik_BlobEncoder.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobView.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueScalar.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint64_t Count = 10000000;
// Writes cycle through a pool of prepared values instead of holding 10^7.
constexpr uint64_t Pool = 1024;

const std::vector<float> &floats() {
  static const std::vector<float> values = [] {
    std::vector<float> v(Count);
    for (uint64_t i = 0; i < Count; ++i)
      v[i] = float(i % 1000) * 0.25f;
    return v;
  }();
  return values;
}

const std::vector<std::shared_ptr<Tavik::Value const>> &pool() {
  static const std::vector<std::shared_ptr<Tavik::Value const>> values = [] {
    std::vector<std::shared_ptr<Tavik::Value const>> v;
    for (uint64_t i = 0; i < Pool; ++i)
      v.push_back(Tavik::ValueFloat::make(floats()[i]));
    return v;
  }();
  return values;
}

std::shared_ptr<Tavik::BlobView> floatView() {
  Tavik::Blob bytes(Count * sizeof(float));
  std::memcpy(bytes.data(), floats().data(), bytes.size());
  return Tavik::BlobView::make(Tavik::BlobLayout::parse("float-1"), Tavik::ValueBlob::make(std::move(bytes)));
}

void Read_Raw(benchmark::State &state) {
  const std::vector<float> &values = floats();
  for (auto _ : state) {
    float sum = 0;
    for (uint64_t i = 0; i < Count; ++i)
      sum += values.at(i);
    benchmark::DoNotOptimize(sum);
  }
}

void Read_Values(benchmark::State &state) {
  const std::vector<float> &values = floats();
  for (auto _ : state) {
    float sum = 0;
    for (uint64_t i = 0; i < Count; ++i) {
      std::shared_ptr<Tavik::Value> value = Tavik::ValueFloat::make(values.at(i));
      sum += static_cast<const Tavik::ValueFloat &>(*value).value;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void Read_BlobView(benchmark::State &state) {
  auto view = floatView();
  for (auto _ : state) {
    float sum = 0;
    for (uint64_t i = 0; i < Count; ++i) {
      std::shared_ptr<Tavik::Value> value = view->at(i);
      sum += static_cast<const Tavik::ValueFloat &>(*value).value;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void Write_Raw(benchmark::State &state) {
  const std::vector<float> &values = floats();
  for (auto _ : state) {
    std::vector<float> out;
    for (uint64_t i = 0; i < Count; ++i)
      out.push_back(values[i]);
    benchmark::DoNotOptimize(out.data());
  }
}

void Write_Values(benchmark::State &state) {
  const auto &values = pool();
  for (auto _ : state) {
    std::vector<float> out;
    for (uint64_t i = 0; i < Count; ++i)
      out.push_back(static_cast<const Tavik::ValueFloat &>(*values[i % Pool]).value);
    benchmark::DoNotOptimize(out.data());
  }
}

void Write_BlobEncoder(benchmark::State &state) {
  const auto &values = pool();
  const Tavik::BlobLayout layout = Tavik::BlobLayout::parse("float-1");
  for (auto _ : state) {
    auto encoder = Tavik::BlobEncoder::make(layout);
    for (uint64_t i = 0; i < Count; ++i)
      encoder->write(values[i % Pool]);
    auto blob = encoder->endEncoding();
    benchmark::DoNotOptimize(blob->value.data());
  }
}

BENCHMARK(Read_Raw)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Read_Values)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Read_BlobView)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Write_Raw)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Write_Values)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Write_BlobEncoder)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char *, const char *> pairs[] = {{"Read", "BlobView"}, {"Write", "BlobEncoder"}};
  for (const auto &[what, subject] : pairs) {
    for (const char *reference : {"Raw", "Values"}) {
      if (auto ratio = reporter.ratio(std::string(what) + "_" + reference, std::string(what) + "_" + subject))
        std::printf("%s of 10^7 floats: %s vs std::vector<float> loop (%s) = %.2f\n", what, subject,
                    reference, *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
