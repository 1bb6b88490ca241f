// Fetching 10,000 single-mutation commits from a database file into an empty
// in-memory database through CommitSynchronizer::sync, against the same rows
// copied through the SQLite C API directly (read from the file, one insert per
// row in autocommit, as each createCommitData is its own transaction), in the
// same iteration. The synchroniser also proves each commit's id and decodes its
// opcodes for blobs, which the raw side does not. The counter "ratio_vs_raw"
// is raw time / sync time; the goal is at least 0.3.
#include "Tavik_Attachment.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitDatabaseSQLite.h"
#include "Tavik_CommitSynchronizer.h"
#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueOpcode.h"
#include "Tavik_ValueProgram.h"
#include "Tavik_ValueScalar.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Both copies check their result against this count, and the item rate is worked out from it, so
// it can be changed here alone.
constexpr int kCommits = 10000;

// Only the in-memory target of rawCopy is made with this text; the source file gets its table from
// CommitDatabaseSQLite. The columns stand in the same order here, in kSelect and in kInsert, and
// rawCopy relies on the last two agreeing, since it binds by position.
const char *const kCreate = "CREATE TABLE kq_commit (commit_id TEXT PRIMARY KEY, parent_id TEXT, timestamp "
                            "REAL, label TEXT, type INTEGER, target_id TEXT, data BLOB) STRICT";
const char *const kSelect =
    "SELECT commit_id, parent_id, timestamp, label, type, target_id, data FROM kq_commit";
const char *const kInsert = "INSERT INTO kq_commit (commit_id, parent_id, timestamp, label, type, target_id, "
                            "data) VALUES (?, ?, ?, ?, ?, ?, ?)";

// The expected code is a parameter because success differs by call: SQLITE_OK for opening,
// preparing and binding, SQLITE_DONE for a stepped insert.
void check(int rc, int expected) {
  if (rc != expected) {
    throw std::runtime_error("raw call failed");
  }
}

// A file of kCommits commits in a line, each setting one counter document.
std::filesystem::path makeSource() {
  // The process id in the name keeps two runs at the same time from sharing a file.
  const auto path =
      std::filesystem::temp_directory_path() / ("tavik-bench-sync-" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(path);
  auto db = Tavik::CommitDatabaseSQLite::create(path, "bench");
  auto definitions = Tavik::Definitions::make();
  const Tavik::NameSpace ns(Tavik::UUId::parse("0b6c1c1e-5a4f-4d3e-9f0a-7c2b1d3e4f50"), "Bench");
  auto item = definitions->createConcept(ns, "Item", "");
  auto counter = definitions->createAttachment(ns, "counter", item, Tavik::TypeInt64::Instance(), "");
  db->extendDefinitions(definitions);
  // One transaction spans all the inserts, so that building the source does not pay for a commit
  // per row.
  db->beginTransaction(Tavik::DatabaseTransactionMode::Deferred);
  // The first commit has no valid parent; after that each pass stores its own id here, so commit 1
  // names commit 0, commit 2 names commit 1, and so on.
  Tavik::CommitId parent = Tavik::CommitId::Invalid();
  for (int i = 0; i < kCommits; ++i) {
    // A new instance id in each pass makes every commit set a document of its own, with the loop
    // index as its value.
    const Tavik::ValueOpcodeKey key(counter->runtimeId, Tavik::UUId::create(), item->runtimeId);
    Tavik::Blob data;
    auto commit = Tavik::Commit::makeMutations(
        parent, "set " + std::to_string(i),
        Tavik::ValueProgram::make({Tavik::ValueOpcodeDocumentSet::make(key, Tavik::ValueInt64::make(i))}),
        Tavik::StreamBinaryCodec::Instance(), data);
    db->createCommitData(Tavik::CommitData::make(commit->header(), data));
    parent = commit->header()->commitId();
  }
  db->commit();
  db->close();
  return path;
}

void rawCopy(const std::filesystem::path &path) {
  sqlite3 *from = nullptr, *to = nullptr;
  check(sqlite3_open_v2(path.c_str(), &from, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // SQLITE_OPEN_MEMORY keeps the database off the disk, and the name given does not create a file.
  // Each call starts empty, which is why kCreate can do without IF NOT EXISTS.
  check(sqlite3_open_v2("InMemory", &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr),
        SQLITE_OK);
  check(sqlite3_exec(to, kCreate, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt *select = nullptr, *insert = nullptr;
  check(sqlite3_prepare_v2(from, kSelect, -1, &select, nullptr), SQLITE_OK);
  check(sqlite3_prepare_v2(to, kInsert, -1, &insert, nullptr), SQLITE_OK);
  int rows = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int column = 0; column < 7; ++column) {
      // Result columns count from 0 and parameters from 1: column 0, commit_id, goes to parameter
      // 1 and column 6, data, to parameter 7. Binding the value itself keeps its type, NULL
      // included.
      check(sqlite3_bind_value(insert, column + 1, sqlite3_column_value(select, column)), SQLITE_OK);
    }
    check(sqlite3_step(insert), SQLITE_DONE);
    // A stepped statement must be reset before it takes new bindings; without this the next
    // sqlite3_bind_value would fail.
    sqlite3_reset(insert);
    ++rows;
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close_v2(to);
  sqlite3_close_v2(from);
  // The loop above stops at any result but SQLITE_ROW, so a read error looks like the end of the
  // table. The count tells them apart.
  if (rows != kCommits) {
    throw std::runtime_error("raw copy lost rows");
  }
}

// Opening the source and creating the target fall inside the measured time, as they do in rawCopy.
void syncCopy(const std::filesystem::path &path) {
  auto source = Tavik::CommitDatabaseSQLite::open(path, true);
  auto target = Tavik::CommitDatabaseSQLite::createInMemory();
  auto sync =
      Tavik::CommitSynchronizer::make(source, target, Tavik::CommitSynchronizer::Mode::Fetch, 25000000);
  if (sync->sync(nullptr).fetch.commits != kCommits) {
    throw std::runtime_error("sync lost commits");
  }
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void fetchCommits(benchmark::State &state) {
  const auto path = makeSource();
  double syncTotal = 0, rawTotal = 0;
  bool syncFirst = true;
  for (auto _ : state) {
    double t = 0;
    for (int side = 0; side < 2; ++side) {
      auto start = Clock::now();
      // The order flips with each iteration, so neither side always gains from running second.
      // With syncFirst true, side 0 syncs and side 1 copies raw; with it false, side 0 copies raw
      // and side 1 syncs.
      if ((side == 0) == syncFirst) {
        syncCopy(path);
        t = seconds(start, Clock::now());
        syncTotal += t;
      } else {
        rawCopy(path);
        rawTotal += seconds(start, Clock::now());
      }
    }
    syncFirst = !syncFirst;
    // Only the sync time is reported as the iteration's time; the raw time shows up in the counter
    // alone.
    state.SetIterationTime(t);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * int64_t(kCommits));
  // This divides the sums over all iterations, not the mean of single ratios: 2 s raw against 5 s
  // of sync gives 0.4.
  state.counters["ratio_vs_raw"] = rawTotal / syncTotal;
}

} // namespace

BENCHMARK(fetchCommits)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
