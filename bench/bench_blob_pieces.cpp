// Reading a frozen blob of one row through the SQLite commit backend's
// readBlob in pieces at increasing offsets, against one readBlob of the whole
// blob in the same iteration: 8 MiB in 1 KiB pieces and 64 MiB in 1 MiB
// pieces, from a database file. A piece costs its own bytes when the reads of
// the pass go on from where the one before left the row's page chain; walked
// from the row's start, each piece would cost its offset. The counter
// "pieces_vs_whole" is pieces time / whole time, best of the iterations; the
// goals are at most 3 (1 KiB pieces) and 1.5 (1 MiB pieces).
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_CommitDatabaseSQLite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void readInPieces(benchmark::State &state) {
  const uint64_t size = static_cast<uint64_t>(state.range(0)) << 20;
  const uint64_t piece = static_cast<uint64_t>(state.range(1));
  char folder[] = "/tmp/bench-pieces-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path path = std::filesystem::path(folder) / "blobs.kqc";
  const Tavik::BlobLayout layout = Tavik::BlobLayout::parse("uchar-1");
  Tavik::Blob blob(size);
  for (uint64_t i = 0; i < size; ++i) {
    blob[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  }
  const Tavik::BlobId id(layout, blob);
  Tavik::CommitDatabaseSQLite::create(path, "")->createBlob(id, layout, blob);
  auto db = Tavik::CommitDatabaseSQLite::open(path, false);
  Tavik::Blob buffer(size);
  double bestWhole = 1e9, bestPieces = 1e9;
  for (auto _ : state) {
    auto start = Clock::now();
    db->readBlob(id, buffer.data(), size, 0);
    const double whole = seconds(start, Clock::now());
    benchmark::DoNotOptimize(buffer.data());
    start = Clock::now();
    for (uint64_t at = 0; at < size; at += piece) {
      db->readBlob(id, buffer.data() + at, std::min(piece, size - at), at);
    }
    const double pieces = seconds(start, Clock::now());
    benchmark::DoNotOptimize(buffer.data());
    if (buffer != blob) {
      state.SkipWithError("the pieces read back other bytes");
      break;
    }
    bestWhole = std::min(bestWhole, whole);
    bestPieces = std::min(bestPieces, pieces);
    state.SetIterationTime(pieces);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.counters["whole_ms"] = bestWhole * 1e3;
  state.counters["pieces_ms"] = bestPieces * 1e3;
  state.counters["pieces_vs_whole"] = bestPieces / bestWhole;
  db->close();
  std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(readInPieces)
    ->Args({8, 1024})
    ->Args({64, 1 << 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

BENCHMARK_MAIN();
