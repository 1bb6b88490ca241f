// What a blob stream's announced size and a served read by row id cost.
// - The file's growth when a stream announcing 1 TB is created, against the
//   growth for a stream of 1 KB, each in a fresh file of the same run
//   (bytes; the goal is a small constant, not a share of the size).
// - A read of one 64-byte blob by its row id through a CommitDatabaseServer
//   over loopback TCP, on files holding 1,000 and 20,000 blobs; the ratio of
//   the two (goal about 1: the server bounds the read with one row lookup),
//   and each against a read of the same blob by its blob id on the same file.
#include "Tavik_CommitDatabaseRemote.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "bench_served.h"
#include "bench_support.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using namespace Tavik;

constexpr uint64_t kServingBlobSize = 64;

const BlobLayout &servingLayout() {
  static const BlobLayout layout = BlobLayout::parse("uchar-1");
  return layout;
}

Blob servingBlob(uint64_t index) {
  Blob blob(kServingBlobSize);
  for (size_t i = 0; i < blob.size(); ++i) {
    blob[i] = static_cast<uint8_t>((index >> (8 * (i % 4))) + i);
  }
  return blob;
}

// A served file of count distinct 64-byte blobs.
BenchSupport::ServedCommitDatabase &servedBlobs(uint64_t count) {
  static std::map<uint64_t, std::unique_ptr<BenchSupport::ServedCommitDatabase>> served;
  auto &found = served[count];
  if (!found) {
    found = std::make_unique<BenchSupport::ServedCommitDatabase>(
        "tavik-bench-blobs", [count](const std::filesystem::path &folder) {
          auto db = CommitDatabaseSQLite::create(folder / "served.kqc", "bench");
          std::vector<std::shared_ptr<BlobData>> batch;
          for (uint64_t i = 0; i < count; ++i) {
            Blob blob = servingBlob(i);
            const BlobId id(servingLayout(), blob);
            batch.push_back(BlobData::make(id, servingLayout(), std::move(blob)));
          }
          db->createBlobs(batch);
        });
  }
  return *found;
}

// The blob in the middle of the file, by row id or by blob id.
void readServedBlob(benchmark::State &state, uint64_t count, bool byRowId) {
  auto remote = CommitDatabaseRemote::connect("127.0.0.1", servedBlobs(count).port);
  const BlobId id(servingLayout(), servingBlob(count / 2));
  const int64_t rowId = remote->blobInfo(id)->rowId();
  uint8_t buffer[kServingBlobSize];
  for (auto _ : state) {
    if (byRowId) {
      remote->blobRead(rowId, buffer, kServingBlobSize);
    } else {
      remote->readBlob(id, buffer, kServingBlobSize, 0);
    }
    benchmark::DoNotOptimize(buffer);
  }
  remote->close();
}

// The bytes by which creating one stream of size grows a fresh file.
uint64_t streamGrowth(uint64_t size) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavik-bench-stream-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp");
  }
  const std::filesystem::path folder = pattern;
  const std::filesystem::path file = folder / "stream.kqc";
  uint64_t growth = 0;
  {
    auto db = CommitDatabaseSQLite::create(file, "bench");
    const uint64_t before = std::filesystem::file_size(file);
    db->beginTransaction(DatabaseTransactionMode::Deferred);
    db->blobStreamCreate(servingLayout(), size);
    db->commit();
    growth = std::filesystem::file_size(file) - before;
    db->close();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return growth;
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  for (uint64_t count : {uint64_t(1000), uint64_t(20000)}) {
    const std::string blobs = std::to_string(count);
    benchmark::RegisterBenchmark(("BM_ServedReadByRowId" + blobs).c_str(), [count](benchmark::State &state) {
      readServedBlob(state, count, true);
    })->Repetitions(5);
    benchmark::RegisterBenchmark(("BM_ServedReadByBlobId" + blobs).c_str(), [count](benchmark::State &state) {
      readServedBlob(state, count, false);
    })->Repetitions(5);
  }
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const uint64_t kilobyte = streamGrowth(1000);
  const uint64_t terabyte = streamGrowth(uint64_t(1000000000000));
  std::printf("stream created: the file grew by %llu bytes for 1 TB announced, %llu bytes for 1 KB "
              "(difference %lld bytes, %.2e of the size announced)\n",
              static_cast<unsigned long long>(terabyte), static_cast<unsigned long long>(kilobyte),
              static_cast<long long>(terabyte) - static_cast<long long>(kilobyte),
              static_cast<double>(terabyte) / 1e12);
  if (auto ratio = reporter.ratio("BM_ServedReadByRowId20000", "BM_ServedReadByRowId1000")) {
    std::printf("served read by row id: time at 20,000 blobs / time at 1,000 blobs = %.2f (goal about 1)\n",
                *ratio);
  }
  for (const char *blobs : {"1000", "20000"}) {
    if (auto ratio = reporter.ratio(std::string("BM_ServedReadByRowId") + blobs,
                                    std::string("BM_ServedReadByBlobId") + blobs)) {
      std::printf("served read at %s blobs: time by row id / time by blob id = %.2f\n", blobs, *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
