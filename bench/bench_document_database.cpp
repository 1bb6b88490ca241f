// Setting then getting 10,000 small structure documents through the SQLite
// document backend, in one deferred transaction, against the same encoded
// bytes inserted and selected through the SQLite C API directly in a
// deferred transaction of its own, in the same iteration. The backend's side
// also checks every request, encodes each document and decodes it back,
// which the raw side does not. The counter "ratio_vs_raw" is raw time /
// backend time; the goal is at least 0.5.
#include "Tavik_Attachment.h"
#include "Tavik_DatabaseSQLite.h"
#include "Tavik_Definitions.h"
#include "Tavik_KQMBuilder.h"
#include "Tavik_KQMHelper.h"
#include "Tavik_KQMParseReport.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_TypeConcept.h"
#include "Tavik_TypeStructure.h"
#include "Tavik_ValueEncoder.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The number of sets and also of gets on each side in one iteration.
constexpr int kDocuments = 10000;

// The field names must match those makeDocuments sets on each value, and makeDocuments takes the
// first attachment, so entry has to stay first.
const char *const kSource = R"(namespace Shop {00000000-0000-0000-0000-0000000000a1} {
  concept Item;
  struct Entry {
    string name;
    int32 count;
    double price;
  };
  attachment<Item, Entry> entry;
};
)";

// The primary key covers the three columns kSelect asks for, so a lookup goes through its index
// and finds at most one row.
const char *const kCreate =
    "CREATE TABLE IF NOT EXISTS kq_attachment (attachment_rid TEXT NOT NULL, instance_id TEXT NOT NULL, "
    "concept_rid TEXT NOT NULL, data BLOB, PRIMARY KEY(attachment_rid, instance_id, concept_rid)) STRICT";
// The data is parameter 1 and the key columns are 2 to 4, while in kSelect the key columns are 1
// to 3. Both list the key in the same order, which lets bindKey serve both.
const char *const kInsert =
    "INSERT OR REPLACE INTO kq_attachment (data, attachment_rid, instance_id, concept_rid) VALUES (?,?,?,?)";
const char *const kSelect =
    "SELECT data FROM kq_attachment WHERE attachment_rid=? AND instance_id=? AND concept_rid=?";

// The vectors run in parallel: index i is the same document in keys, values, encoded and
// instanceTexts. The backend side reads the keys and values, the raw side the encoded bytes and
// the texts.
struct Documents {
  std::shared_ptr<Tavik::Definitions const> definitions;
  std::shared_ptr<Tavik::Attachment> attachment;
  std::vector<std::shared_ptr<Tavik::ValueKey>> keys;
  std::vector<std::shared_ptr<Tavik::Value>> values;
  std::vector<Tavik::Blob> encoded;
  std::string attachmentText, conceptText;
  std::vector<std::string> instanceTexts;
};

Documents makeDocuments() {
  auto builder = Tavik::KQMBuilder::make();
  builder->append("shop.kqm", kSource);
  std::shared_ptr<Tavik::KQMDefinitions> model;
  std::shared_ptr<Tavik::Definitions> definitions;
  // model and definitions are results of the parse, so they are used only once it has reported
  // success.
  if (!Tavik::KQMHelper::parse(builder, Tavik::KQMParseReport::make(), model, definitions)) {
    throw std::runtime_error("the source does not parse");
  }
  Documents made;
  made.definitions = definitions;
  made.attachment = definitions->attachments().front();
  auto structure = Tavik::TypeStructure::cast(made.attachment->documentType);
  auto concept_ = Tavik::TypeConcept::cast(made.attachment->keyType);
  made.attachmentText = made.attachment->runtimeId.uuidString();
  made.conceptText = concept_->runtimeId.uuidString();
  for (int i = 0; i < kDocuments; ++i) {
    auto key = Tavik::ValueKey::make(made.attachment->typeKey, concept_, Tavik::UUId::create());
    auto value = Tavik::ValueStructure::make(structure);
    // Document 3, for example, gets the name "item 3", the count 3 and the price 0.75.
    value->set("name", Tavik::ValueString::make("item " + std::to_string(i)));
    value->set("count", Tavik::ValueInt32::make(i));
    value->set("price", Tavik::ValueDouble::make(i * 0.25));
    // The bytes and id texts for the raw side are prepared here, ahead of any timing, so its time
    // is that of SQLite and of copying the result.
    made.encoded.push_back(Tavik::ValueEncoder::encode(value, Tavik::StreamBinaryCodec::Instance()));
    made.instanceTexts.push_back(key->instanceId.uuidString());
    made.keys.push_back(key);
    made.values.push_back(value);
  }
  return made;
}

// Stepping has two good outcomes here, SQLITE_DONE for an insert and SQLITE_ROW for a select that
// finds its document, so the caller names the one it needs.
void check(int rc, int expected) {
  if (rc != expected) {
    throw std::runtime_error("raw call failed");
  }
}

// Returns an open handle that the caller must close.
sqlite3 *rawDatabase() {
  sqlite3 *db = nullptr;
  check(sqlite3_open_v2("InMemory", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr),
        SQLITE_OK);
  check(sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr), SQLITE_OK);
  return db;
}

// Fills three parameters in a row, starting at first: 2 for kInsert, after the data, and 1 for
// kSelect.
void bindKey(sqlite3_stmt *statement, int first, const Documents &documents, int i) {
  // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so the strings must stay
  // unchanged until the statement is finalized. They belong to documents, which outlives both
  // loops. The length -1 reads up to the terminating zero.
  sqlite3_bind_text(statement, first, documents.attachmentText.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, first + 1, documents.instanceTexts[i].c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, first + 2, documents.conceptText.c_str(), -1, SQLITE_STATIC);
}

// One statement per call, as the backend prepares one per operation.
uint64_t rawSetGet(sqlite3 *db, const Documents &documents) {
  check(sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr), SQLITE_OK);
  for (int i = 0; i < kDocuments; ++i) {
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), SQLITE_OK);
    const Tavik::Blob &bytes = documents.encoded[i];
    // The blob is bound without a copy too, which holds because bytes refers to an element of
    // documents and not to a temporary.
    sqlite3_bind_blob(insert, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    bindKey(insert, 2, documents, i);
    check(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
  }
  uint64_t sum = 0;
  for (int i = 0; i < kDocuments; ++i) {
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr), SQLITE_OK);
    bindKey(select, 1, documents, i);
    // A document that was not stored would give SQLITE_DONE here and so end the run with an
    // exception.
    check(sqlite3_step(select), SQLITE_ROW);
    const auto *data = static_cast<const uint8_t *>(sqlite3_column_blob(select, 0));
    // The pointer from sqlite3_column_blob belongs to the statement and dies with it, so the bytes
    // are copied before the finalize below.
    Tavik::Blob copy(data, static_cast<uint64_t>(sqlite3_column_bytes(select, 0)));
    sum += copy.size();
    sqlite3_finalize(select);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  // The total size of the blobs read, returned so that the caller can keep the reads from being
  // optimised away.
  return sum;
}

// Sets all documents first and then gets them all, inside one transaction, in the same order as
// rawSetGet. The result counts the gets that were not nil, 10,000 when every document was found;
// the contents are not compared.
uint64_t backendSetGet(Tavik::DatabaseSQLite &db, const Documents &documents) {
  db.beginTransaction(Tavik::DatabaseTransactionMode::Deferred);
  for (int i = 0; i < kDocuments; ++i) {
    db.set(documents.attachment, documents.keys[i], documents.values[i]);
  }
  uint64_t sum = 0;
  for (int i = 0; i < kDocuments; ++i) {
    sum += db.get(documents.attachment, documents.keys[i])->isNil() ? 0 : 1;
  }
  db.commit();
  return sum;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Each iteration stores into fresh databases and reads back, the two sides in
// alternating order.
void setAndGetDocuments(benchmark::State &state) {
  const Documents documents = makeDocuments();
  double backendTotal = 0, rawTotal = 0;
  bool backendFirst = true;
  for (auto _ : state) {
    // Both databases are created, and the definitions added, before either clock starts, so setup
    // is in neither time.
    auto db = Tavik::DatabaseSQLite::createInMemory();
    db->extendDefinitions(documents.definitions);
    sqlite3 *raw = rawDatabase();
    double t = 0;
    for (int side = 0; side < 2; ++side) {
      auto start = Clock::now();
      // backendFirst flips after each iteration, so the backend runs as side 0 in one and as side
      // 1 in the next, and any gain from going second is shared out.
      if ((side == 0) == backendFirst) {
        benchmark::DoNotOptimize(backendSetGet(*db, documents));
        t = seconds(start, Clock::now());
        backendTotal += t;
      } else {
        benchmark::DoNotOptimize(rawSetGet(raw, documents));
        rawTotal += seconds(start, Clock::now());
      }
    }
    backendFirst = !backendFirst;
    sqlite3_close_v2(raw);
    // The reported time is the backend's alone; the raw side appears only in the ratio.
    state.SetIterationTime(t);
  }
  // The factor 2 counts a set and a get for each document, 20,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * int64_t(kDocuments) * 2);
  // A ratio of sums over all iterations: 1 s raw against 2 s in the backend gives 0.5, just at the
  // goal.
  state.counters["ratio_vs_raw"] = rawTotal / backendTotal;
}

} // namespace

// The minimum of 2 seconds is counted in the manual time, so the raw side and the setup come on
// top of it.
BENCHMARK(setAndGetDocuments)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
