// Inserting and reading 100,000 rows of 100-byte blobs through SQLiteStatement
// and SQLiteBlob, against the same library calls made directly on the SQLite C
// API in the same iteration. Both sides do the storage layer's work: a row
// bound with a zero-filled blob of its final size, then filled in place
// through an incremental blob handle; reading opens each row's value and reads
// it whole. The counter "ratio_vs_raw" is raw time / wrapper time: 1.0 means
// no overhead, the goal is at least 0.9.
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteBlob.h"
#include "Tavik_SQLiteStatement.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kBytes = 100;

// The INTEGER PRIMARY KEY makes id an alias of SQLite's rowid, so both the last insert rowid and
// the selected id can name the row whose blob is opened.
const char *const kCreate = "CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB) STRICT";
const char *const kInsert = "INSERT INTO t (data) VALUES (?)";
const char *const kSelect = "SELECT id FROM t";

std::vector<uint8_t> payload() {
  std::vector<uint8_t> bytes(kBytes);
  for (int i = 0; i < kBytes; ++i) {
    // The cast keeps the low eight bits: i = 6 gives 233, i = 7 gives 270, stored as 14, and the
    // last byte, i = 99, gives 3674, stored as 90.
    bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  }
  return bytes;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::shared_ptr<Tavik::SQLite> wrapperDatabase() {
  auto sqlite = Tavik::SQLite::make("InMemory");
  sqlite->create(true);
  sqlite->exec(kCreate);
  return sqlite;
}

sqlite3 *rawDatabase() {
  sqlite3 *db = nullptr;
  // With SQLITE_OPEN_MEMORY the name opens no file: the database goes away with its connection, so
  // CREATE TABLE can run anew in each iteration.
  if (sqlite3_open_v2("InMemory", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                      nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error("raw open failed");
  }
  return db;
}

// Success differs by call, so the expected code is passed in: a finished INSERT step gives
// SQLITE_DONE, not SQLITE_OK.
void check(int rc, int expected) {
  if (rc != expected) {
    throw std::runtime_error("raw call failed");
  }
}

void wrapperInsert(Tavik::SQLite &sqlite, const std::vector<uint8_t> &bytes) {
  // One transaction spans all the rows, so the commit is paid for once. Deferred matches the plain
  // BEGIN TRANSACTION in rawInsert, which SQLite treats as deferred.
  sqlite.beginTransaction(Tavik::DatabaseTransactionMode::Deferred);
  Tavik::SQLiteStatement insert(sqlite.db());
  insert.prepare(kInsert);
  for (int i = 0; i < kRows; ++i) {
    // The row needs its full length now, because a blob handle can overwrite bytes but cannot
    // change a value's size.
    insert.bindZeroBlob(1, kBytes);
    insert.step();
    insert.reset();
    Tavik::SQLiteBlob blob(sqlite.db());
    blob.open("t", "data", sqlite.lastInsertRowid(), 1);
    blob.write(bytes.data(), kBytes, 0);
    blob.close();
  }
  insert.finalize();
  sqlite.commit();
}

void rawInsert(sqlite3 *db, const std::vector<uint8_t> &bytes) {
  check(sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt *insert = nullptr;
  check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), SQLITE_OK);
  for (int i = 0; i < kRows; ++i) {
    check(sqlite3_bind_zeroblob64(insert, 1, kBytes), SQLITE_OK);
    check(sqlite3_step(insert), SQLITE_DONE);
    // Without this reset SQLite would refuse the next bind with SQLITE_MISUSE, as the statement
    // has already been stepped.
    sqlite3_reset(insert);
    sqlite3_blob *blob = nullptr;
    check(sqlite3_blob_open(db, "main", "t", "data", sqlite3_last_insert_rowid(db), 1, &blob), SQLITE_OK);
    check(sqlite3_blob_write(blob, bytes.data(), kBytes, 0), SQLITE_OK);
    sqlite3_blob_close(blob);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

uint64_t wrapperRead(Tavik::SQLite &sqlite) {
  uint64_t sum = 0;
  Tavik::SQLiteStatement select(sqlite.db());
  select.prepare(kSelect);
  std::vector<uint8_t> buffer;
  while (select.step()) {
    Tavik::SQLiteBlob blob(sqlite.db());
    blob.open("t", "data", select.columnInt64(0), 0);
    // The buffer outlives the loop, so with rows of equal size only the first one allocates. The
    // zero fill remains in each row, and rawRead pays for it too.
    buffer.assign(static_cast<size_t>(blob.size()), 0);
    blob.read(buffer.data(), blob.size(), 0);
    blob.close();
    // Adding the last byte makes the result depend on the data read. With payload's final byte of
    // 90, a pass over one filled table returns 100,000 * 90 = 9,000,000.
    sum += buffer[kBytes - 1];
  }
  return sum;
}

uint64_t rawRead(sqlite3 *db) {
  uint64_t sum = 0;
  sqlite3_stmt *select = nullptr;
  check(sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr), SQLITE_OK);
  std::vector<uint8_t> buffer;
  while (sqlite3_step(select) == SQLITE_ROW) {
    sqlite3_blob *blob = nullptr;
    check(sqlite3_blob_open(db, "main", "t", "data", sqlite3_column_int64(select, 0), 0, &blob), SQLITE_OK);
    buffer.assign(static_cast<size_t>(sqlite3_blob_bytes(blob)), 0);
    check(sqlite3_blob_read(blob, buffer.data(), sqlite3_blob_bytes(blob), 0), SQLITE_OK);
    sqlite3_blob_close(blob);
    sum += buffer[kBytes - 1];
  }
  sqlite3_finalize(select);
  return sum;
}

// Each iteration inserts into fresh databases, the raw one and the wrapper one
// in alternating order so that neither always runs on a warmer cache.
void insertRows(benchmark::State &state) {
  const auto bytes = payload();
  double wrapperTotal = 0, rawTotal = 0;
  bool wrapperFirst = true;
  for (auto _ : state) {
    auto sqlite = wrapperDatabase();
    sqlite3 *db = rawDatabase();
    auto runWrapper = [&] {
      auto start = Clock::now();
      wrapperInsert(*sqlite, bytes);
      double t = seconds(start, Clock::now());
      wrapperTotal += t;
      return t;
    };
    auto runRaw = [&] {
      auto start = Clock::now();
      rawInsert(db, bytes);
      rawTotal += seconds(start, Clock::now());
    };
    double t;
    if (wrapperFirst) {
      t = runWrapper();
      runRaw();
    } else {
      runRaw();
      t = runWrapper();
    }
    wrapperFirst = !wrapperFirst;
    // Only the wrapper's time is reported as the iteration time, so the milliseconds and items per
    // second are the wrapper's. The raw time enters the ratio alone.
    state.SetIterationTime(t);
    sqlite3_close_v2(db);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["ratio_vs_raw"] = rawTotal / wrapperTotal;
}

void readRows(benchmark::State &state) {
  const auto bytes = payload();
  auto sqlite = wrapperDatabase();
  sqlite3 *db = rawDatabase();
  wrapperInsert(*sqlite, bytes);
  rawInsert(db, bytes);
  double wrapperTotal = 0, rawTotal = 0;
  bool wrapperFirst = true;
  for (auto _ : state) {
    double t = 0;
    for (int side = 0; side < 2; ++side) {
      auto start = Clock::now();
      // Runs each side once per iteration. With wrapperFirst true, side 0 is the wrapper and side
      // 1 the raw calls; with it false, side 0 is raw and side 1 the wrapper.
      if ((side == 0) == wrapperFirst) {
        benchmark::DoNotOptimize(wrapperRead(*sqlite));
        t = seconds(start, Clock::now());
        wrapperTotal += t;
      } else {
        benchmark::DoNotOptimize(rawRead(db));
        rawTotal += seconds(start, Clock::now());
      }
    }
    wrapperFirst = !wrapperFirst;
    state.SetIterationTime(t);
  }
  sqlite3_close_v2(db);
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["ratio_vs_raw"] = rawTotal / wrapperTotal;
}

} // namespace

// The one-second minimum counts manual time, here the wrapper's, so the run takes longer by the
// raw work and the setup.
BENCHMARK(insertRows)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(readRows)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
