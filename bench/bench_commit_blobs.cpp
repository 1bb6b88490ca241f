// Storing and reading back 1,000 blobs of 64 KiB through the SQLite commit
// backend's createBlob and blob, against the same rows made and read through
// the SQLite C API directly in the same iteration (a zero-filled row, then
// sqlite3_blob_write; sqlite3_blob_read back). The backend's side also proves
// each blob's id by hashing its bytes, which the raw side does not. The
// counter "ratio_vs_raw" is raw time / backend time; the goal is at least 0.5.
#include "Tavik_CommitDatabaseSQLite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlobs = 1000;
constexpr int kBytes = 64 * 1024;

// The insert below leaves out chunked, start, frozen and stream, so these defaults supply them.
// start therefore becomes 0, the value kSelect searches for.
const char *const kCreate = "CREATE TABLE IF NOT EXISTS kq_blob (identifier TEXT, layout TEXT, size INTEGER "
                            "DEFAULT 0, chunked INTEGER "
                            "DEFAULT 0, start INTEGER DEFAULT 0, end INTEGER DEFAULT 0, frozen INTEGER "
                            "DEFAULT 1, stream INTEGER DEFAULT 0, "
                            "data BLOB, PRIMARY KEY(identifier, start)) STRICT";
const char *const kInsert =
    "INSERT OR IGNORE INTO kq_blob (identifier, layout, size, end, data) VALUES (?, ?, ?, ?, ?)";
// identifier and start together are the primary key, so at most one row matches and a single step
// is enough. rawRead uses only column 0.
const char *const kSelect = "SELECT rowId, chunked, frozen FROM kq_blob WHERE identifier=? AND start=0";

// Parallel arrays: index i in each refers to the same blob. texts holds the hex form of ids, which
// the raw side binds as the identifier.
struct Blobs {
  std::vector<Tavik::Blob> blobs;
  std::vector<Tavik::BlobId> ids;
  std::vector<std::string> texts;
};

Blobs makeBlobs() {
  Blobs made;
  const Tavik::BlobLayout layout = Tavik::BlobLayout::parse("uchar-1");
  for (int i = 0; i < kBlobs; ++i) {
    Tavik::Blob blob(kBytes);
    for (int j = 0; j < kBytes; ++j) {
      blob[j] = static_cast<uint8_t>(i * 131 + j * 7);
    }
    // The id is computed from the bytes, so it has to be made before the blob is moved away below.
    made.ids.emplace_back(layout, blob);
    made.texts.push_back(made.ids.back().hexString());
    made.blobs.push_back(std::move(blob));
  }
  return made;
}

// Takes the expected code as an argument because success differs by call: SQLITE_OK for most,
// SQLITE_DONE for a finished insert, SQLITE_ROW for a found row.
void check(int rc, int expected) {
  if (rc != expected) {
    throw std::runtime_error("raw call failed");
  }
}

// SQLITE_OPEN_MEMORY keeps the database off the disk, so the name creates no file. The caller owns
// the connection and must close it.
sqlite3 *rawDatabase() {
  sqlite3 *db = nullptr;
  check(sqlite3_open_v2("InMemory", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr),
        SQLITE_OK);
  check(sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr), SQLITE_OK);
  return db;
}

void rawStore(sqlite3 *db, const Blobs &blobs) {
  // One transaction spans the whole loop; without it SQLite would commit after each statement.
  // Plain BEGIN is deferred, the same mode backendStore asks for.
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  for (int i = 0; i < kBlobs; ++i) {
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), SQLITE_OK);
    sqlite3_bind_text(insert, 1, blobs.texts[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, "uchar-1", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, kBytes);
    // end is inclusive: with start 0 and 65,536 bytes it is 65,535.
    sqlite3_bind_int64(insert, 4, kBytes - 1);
    // The row gets its full length here because sqlite3_blob_write can overwrite bytes but cannot
    // make a blob longer.
    sqlite3_bind_zeroblob64(insert, 5, kBytes);
    check(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_blob *blob = nullptr;
    check(sqlite3_blob_open(db, "main", "kq_blob", "data", sqlite3_last_insert_rowid(db), 1, &blob),
          SQLITE_OK);
    check(sqlite3_blob_write(blob, blobs.blobs[i].data(), kBytes, 0), SQLITE_OK);
    sqlite3_blob_close(blob);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

uint64_t rawRead(sqlite3 *db, const Blobs &blobs) {
  uint64_t sum = 0;
  for (int i = 0; i < kBlobs; ++i) {
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr), SQLITE_OK);
    sqlite3_bind_text(select, 1, blobs.texts[i].c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(select), SQLITE_ROW);
    // The column must be read before the statement is finalized, which ends the row's life.
    const sqlite3_int64 rowId = sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
    sqlite3_blob *blob = nullptr;
    check(sqlite3_blob_open(db, "main", "kq_blob", "data", rowId, 0, &blob), SQLITE_OK);
    std::vector<uint8_t> buffer(static_cast<size_t>(sqlite3_blob_bytes(blob)));
    check(sqlite3_blob_read(blob, buffer.data(), static_cast<int>(buffer.size()), 0), SQLITE_OK);
    sqlite3_blob_close(blob);
    sum += buffer.back();
  }
  return sum;
}

void backendStore(Tavik::CommitDatabaseSQLite &db, const Blobs &blobs) {
  const Tavik::BlobLayout layout = Tavik::BlobLayout::parse("uchar-1");
  db.beginTransaction(Tavik::DatabaseTransactionMode::Deferred);
  for (int i = 0; i < kBlobs; ++i) {
    db.createBlob(blobs.ids[i], layout, blobs.blobs[i]);
  }
  db.commit();
}

uint64_t backendRead(Tavik::CommitDatabaseSQLite &db, const Blobs &blobs) {
  uint64_t sum = 0;
  for (int i = 0; i < kBlobs; ++i) {
    // Summing the last bytes, as rawRead does, gives the caller a value that depends on each read.
    sum += db.blob(blobs.ids[i])->back();
  }
  return sum;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Each iteration stores into fresh databases and reads back, the two sides in
// alternating order.
void storeAndReadBlobs(benchmark::State &state) {
  // Filling, hashing and hex conversion happen here, once and outside the timed spans.
  const Blobs blobs = makeBlobs();
  double backendTotal = 0, rawTotal = 0;
  bool backendFirst = true;
  for (auto _ : state) {
    // Both databases are opened before either clock starts, so set-up and table creation are not
    // measured.
    auto db = Tavik::CommitDatabaseSQLite::createInMemory();
    sqlite3 *raw = rawDatabase();
    double t = 0;
    for (int side = 0; side < 2; ++side) {
      auto start = Clock::now();
      // With backendFirst true, side 0 is the backend and side 1 raw; with it false, side 0
      // compares unequal and runs raw, leaving the backend for side 1.
      if ((side == 0) == backendFirst) {
        backendStore(*db, blobs);
        benchmark::DoNotOptimize(backendRead(*db, blobs));
        t = seconds(start, Clock::now());
        backendTotal += t;
      } else {
        rawStore(raw, blobs);
        benchmark::DoNotOptimize(rawRead(raw, blobs));
        rawTotal += seconds(start, Clock::now());
      }
    }
    backendFirst = !backendFirst;
    sqlite3_close_v2(raw);
    // t is only ever set by the backend's branch, so the reported time is the backend's; raw time
    // shows up only in the counter.
    state.SetIterationTime(t);
  }
  // The factor 2 counts each blob once stored and once read: 1,000 * 65,536 * 2 = 131,072,000
  // bytes per iteration.
  state.SetBytesProcessed(state.iterations() * int64_t(kBlobs) * kBytes * 2);
  // A ratio of sums over the iterations, not a mean of ratios: 3 s raw against 5 s backend gives
  // 0.6.
  state.counters["ratio_vs_raw"] = rawTotal / backendTotal;
}

} // namespace

// Manual time makes the 2 seconds count backend time alone, so the run itself lasts longer.
BENCHMARK(storeAndReadBlobs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
