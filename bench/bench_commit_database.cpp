// The commit database facade against raw SQLite, measured in the same run:
// - 10,000 single-mutation commits through commitMutations, against raw
//   inserts of the same rows (zero-filled data, then written in place) in the
//   same deferred transaction; ratio raw / facade, goal at least 0.5;
// - state() at the head of lines of 1,000 and 10,000 commits, cold (a new
//   facade that fetches, proves and decodes every commit) and warm (caches
//   filled), as time per commit: the long line within twice the short one's;
// - a cached get of the deepest document on both lines: the long line's time
//   within twice the short one's (ratio at least 0.5).
#include "Tavik_Attachment.h"
#include "Tavik_CommitDatabase.h"
#include "Tavik_CommitDatabasing.h"
#include "Tavik_CommitMutableState.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_CommitState.h"
#include "Tavik_Definitions.h"
#include "Tavik_NameSpace.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypePrimitive.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueString.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

using namespace Tavik;
using Clock = std::chrono::steady_clock;

constexpr int kCommits = 10000;

const NameSpace kSpace(UUId::parse("5c2e8a1f-3d4b-4e6a-8f7c-9b0a1d2e3f40"), "Bench");

struct Line {
  std::shared_ptr<CommitDatabase> db;
  std::shared_ptr<Attachment> name;
  std::vector<std::shared_ptr<ValueKey>> keys;
  std::vector<std::shared_ptr<Value const>> names;
  std::vector<std::string> labels;
  CommitId head;
};

// A database whose definitions hold one attachment, with keys and names
// made ahead for a line of the given length.
Line prepareLine(int length) {
  Line line;
  line.db = CommitDatabase::createInMemory();
  auto defs = Definitions::make();
  auto item = defs->createConcept(kSpace, "Item", "");
  defs->createAttachment(kSpace, "name", item, TypeString::Instance(), "");
  line.db->extendDefinitions(defs);
  line.name = line.db->definitions()->attachments().front();
  for (int i = 0; i < length; ++i) {
    line.keys.push_back(line.name->createKey());
    line.names.push_back(ValueString::make("name " + std::to_string(i)));
    line.labels.push_back("c" + std::to_string(i));
  }
  return line;
}

// The line of commits, each setting the name of a key of its own, in one
// deferred transaction.
void commitLine(Line &line) {
  line.db->commitDatabasing()->beginTransaction(DatabaseTransactionMode::Deferred);
  const auto definitions = line.db->definitions();
  for (size_t i = 0; i < line.keys.size(); ++i) {
    auto base = i == 0 ? line.db->initialState() : CommitState::make(line.head, definitions, {});
    auto m = CommitMutableState::make(base);
    m->set(line.name, line.keys[i], line.names[i]);
    line.head = line.db->commitMutations(line.labels[i], m);
  }
  line.db->commitDatabasing()->commit();
}

Line makeLine(int length) {
  Line line = prepareLine(length);
  commitLine(line);
  return line;
}

void check(int rc, int expected) {
  if (rc != expected) {
    throw std::runtime_error("raw call failed");
  }
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The rows the facade stored, inserted as its backend inserts them.
void rawInsert(const std::vector<std::shared_ptr<CommitData>> &rows) {
  sqlite3 *db = nullptr;
  check(sqlite3_open_v2("InMemory", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr),
        SQLITE_OK);
  check(sqlite3_exec(db,
                     "CREATE TABLE kq_commit (commit_id TEXT PRIMARY KEY, parent_id TEXT, timestamp REAL, "
                     "label TEXT, type INTEGER, target_id TEXT, data BLOB) STRICT",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
  check(sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const auto &row : rows) {
    const auto &header = row->header();
    const std::string id = header->commitId().hexString(), parent = header->parentCommitId().hexString(),
                      target = header->targetCommitId().hexString();
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT OR IGNORE INTO kq_commit (commit_id, parent_id, timestamp, label, type, "
                             "target_id, data) VALUES (?,?,?,?,?,?,?)",
                             -1, &insert, nullptr),
          SQLITE_OK);
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, parent.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, header->timestamp());
    sqlite3_bind_text(insert, 4, header->label().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 5, static_cast<int>(header->commitType()));
    sqlite3_bind_text(insert, 6, target.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_zeroblob(insert, 7, static_cast<int>(row->data().size()));
    check(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_blob *blob = nullptr;
    check(sqlite3_blob_open(db, "main", "kq_commit", "data", sqlite3_last_insert_rowid(db), 1, &blob),
          SQLITE_OK);
    check(sqlite3_blob_write(blob, row->data().data(), static_cast<int>(row->data().size()), 0), SQLITE_OK);
    sqlite3_blob_close(blob);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(db);
}

// Each iteration commits a fresh line through the facade and inserts its rows
// raw, the two sides in alternating order.
void commitMutations(benchmark::State &state) {
  double facadeTotal = 0, rawTotal = 0;
  bool facadeFirst = true;
  for (auto _ : state) {
    Line line;
    std::vector<std::shared_ptr<CommitData>> rows;
    double t = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == facadeFirst) {
        line = prepareLine(kCommits);
        auto start = Clock::now();
        commitLine(line);
        t = seconds(start, Clock::now());
        facadeTotal += t;
        rows = line.db->commitDatabasing()->commitDatas();
      } else {
        if (rows.empty()) {
          // The raw side goes first: the rows come from an earlier line.
          rows = makeLine(kCommits).db->commitDatabasing()->commitDatas();
        }
        auto start = Clock::now();
        rawInsert(rows);
        rawTotal += seconds(start, Clock::now());
      }
    }
    facadeFirst = !facadeFirst;
    state.SetIterationTime(t);
  }
  state.counters["ratio_vs_raw"] = rawTotal / facadeTotal;
}

std::map<int, Line> &lines() {
  static std::map<int, Line> made;
  return made;
}

const Line &line(int length) {
  auto &made = lines();
  auto found = made.find(length);
  if (found == made.end()) {
    found = made.emplace(length, makeLine(length)).first;
  }
  return found->second;
}

void stateCold(benchmark::State &state) {
  const Line &l = line(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = CommitDatabase::make(l.db->commitDatabasing());
    state.ResumeTiming();
    benchmark::DoNotOptimize(fresh->state(l.head));
  }
  state.counters["per_commit"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void stateWarm(benchmark::State &state) {
  const Line &l = line(static_cast<int>(state.range(0)));
  l.db->state(l.head);
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.db->state(l.head));
  }
  state.counters["per_commit"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void cachedGet(benchmark::State &state) {
  const Line &l = line(static_cast<int>(state.range(0)));
  auto s = l.db->state(l.head);
  s->get(l.name, l.keys.front());
  for (auto _ : state) {
    benchmark::DoNotOptimize(s->get(l.name, l.keys.front()));
  }
}

} // namespace

BENCHMARK(commitMutations)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(stateCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(stateWarm)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(cachedGet)->Arg(1000)->Arg(10000)->Unit(benchmark::kNanosecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchSupport::BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto perCommit = [&](const std::string &name) -> std::optional<double> {
    auto shortLine = reporter.best(name + "/1000"), longLine = reporter.best(name + "/10000");
    if (!shortLine || !longLine)
      return std::nullopt;
    return (*longLine / 10000) / (*shortLine / 1000);
  };
  for (const std::string name : {"stateCold", "stateWarm"}) {
    if (auto ratio = perCommit(name))
      std::printf("%s: time per commit, 10,000 over 1,000: %.2f (goal at most 2)\n", name.c_str(), *ratio);
  }
  if (auto ratio = reporter.ratio("cachedGet/1000", "cachedGet/10000"))
    std::printf("cachedGet: 1,000 over 10,000: %.2f (goal at least 0.5)\n", *ratio);
  benchmark::Shutdown();
  return 0;
}
