// What a served stream close costs, and what it costs the server's other
// clients, through a CommitDatabaseServer over loopback TCP.
// - The close of a stream of 64 MB against the close of one of 4 MB, each
//   written in 4 MB pieces first (the pieces are not timed). The id is proved
//   as the pieces come, so the close reads nothing back; what remains is the
//   rename of the rows.
// - A second client's small write (a 3-byte blob) while the first client
//   closes a 64 MB stream, against the same write on an idle server (goal:
//   within a few times).
#include "Tavik_BlobId.h"
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "bench_served.h"
#include "bench_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Tavik;

constexpr uint64_t kClosePiece = uint64_t(4) << 20;

const BlobLayout &closeLayout() {
  static const BlobLayout layout = BlobLayout::parse("uchar-1");
  return layout;
}

BenchSupport::ServedCommitDatabase &closeServed() {
  static BenchSupport::ServedCommitDatabase served(
      "tavik-bench-close", [](const std::filesystem::path &folder) {
        CommitDatabaseSQLite::create(folder / "served.kqc", "bench")->close();
      });
  return served;
}

// A stream of size bytes written whole, its bytes made distinct by seed.
struct WrittenStream {
  UUId streamId;
  BlobId blobId;
};

WrittenStream writeStream(CommitDatabaseRemote &remote, uint64_t size, uint64_t seed) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(size, kClosePiece)));
  for (size_t i = 0; i < piece.size(); ++i) {
    piece[i] = static_cast<uint8_t>(i * 31 + seed);
  }
  Blob whole;
  const UUId streamId = remote.blobStreamCreate(closeLayout(), size);
  for (uint64_t offset = 0; offset < size; offset += piece.size()) {
    piece[0] = static_cast<uint8_t>(seed + offset / piece.size());
    piece[1] = static_cast<uint8_t>(seed >> 8);
    remote.blobStreamWrite(streamId, piece.data(), piece.size(), offset);
    whole.insert(whole.end(), piece.begin(), piece.end());
  }
  return {streamId, BlobId(closeLayout(), whole)};
}

std::atomic<uint64_t> closeSeed{1};

void servedClose(benchmark::State &state, uint64_t size) {
  auto remote = CommitDatabaseRemote::connect("127.0.0.1", closeServed().port);
  for (auto _ : state) {
    state.PauseTiming();
    const WrittenStream stream = writeStream(*remote, size, closeSeed++);
    state.ResumeTiming();
    remote->blobStreamClose(stream.streamId, stream.blobId);
  }
  remote->close();
}

// The small write of a second client: alone, or while the first closes a
// 64 MB stream (the write starts once the close request is on its way).
void smallWrite(benchmark::State &state, bool duringClose) {
  auto first = CommitDatabaseRemote::connect("127.0.0.1", closeServed().port);
  auto second = CommitDatabaseRemote::connect("127.0.0.1", closeServed().port);
  for (auto _ : state) {
    state.PauseTiming();
    const uint64_t seed = closeSeed++;
    const Blob small = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8),
                        static_cast<uint8_t>(seed >> 16)};
    std::thread closing;
    if (duringClose) {
      const WrittenStream stream = writeStream(*first, uint64_t(64) << 20, seed);
      closing = std::thread([&first, stream] { first->blobStreamClose(stream.streamId, stream.blobId); });
      std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the close has begun
    }
    state.ResumeTiming();
    second->createBlob(BlobId(closeLayout(), small), closeLayout(), small);
    state.PauseTiming();
    if (closing.joinable()) {
      closing.join();
    }
    state.ResumeTiming();
  }
  first->close();
  second->close();
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_ServedClose4MB",
                               [](benchmark::State &state) { servedClose(state, uint64_t(4) << 20); })
      ->Iterations(4)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("BM_ServedClose64MB",
                               [](benchmark::State &state) { servedClose(state, uint64_t(64) << 20); })
      ->Iterations(4)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("BM_SmallWriteIdle", [](benchmark::State &state) { smallWrite(state, false); })
      ->Iterations(4)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("BM_SmallWriteDuringClose64MB",
                               [](benchmark::State &state) { smallWrite(state, true); })
      ->Iterations(4)
      ->Repetitions(3);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (auto ratio = reporter.ratio("BM_ServedClose64MB", "BM_ServedClose4MB")) {
    std::printf("served close: time for 64 MB / time for 4 MB = %.2f (16 would be a close that reads its "
                "bytes back)\n",
                *ratio);
  }
  if (auto ratio = reporter.ratio("BM_SmallWriteDuringClose64MB", "BM_SmallWriteIdle")) {
    std::printf("another client's small write: time during a 64 MB close / time on an idle server = %.2f "
                "(goal: a few)\n",
                *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
