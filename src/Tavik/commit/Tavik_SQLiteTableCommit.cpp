#include "Tavik_SQLiteTableCommit.h"

#include "Tavik_SQLite.h"
#include "Tavik_SQLiteBlob.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteStatement.h"

namespace Tavik {

const std::string SQLiteTableCommit::Component = "Tavik.SQLiteTableCommit";

namespace {

const std::string SQLiteTableCommitTable = "kq_commit";

// Column 0 of every row of query, whose one parameter is bound with commitId.
std::set<CommitId> sqliteTableCommitIdsOf(const std::shared_ptr<SQLite> &sqlite, const std::string &query,
                                          const CommitId &commitId) {
  sqlite->checkOpened(SQLiteTableCommit::Component, "commitIds");
  SQLiteStatement statement(sqlite->db());
  statement.prepare(query);
  statement.bindCommitId(1, commitId);
  std::set<CommitId> found;
  while (statement.step()) {
    found.insert(statement.columnCommitId(0));
  }
  return found;
}

std::optional<CommitId> sqliteTableCommitSingle(const std::set<CommitId> &ids) {
  if (ids.empty()) {
    return std::nullopt;
  }
  return *ids.begin();
}

// The opcode blob of the row rowId, read through handle, which is opened on
// the first row and then moved from row to row.
Blob sqliteTableCommitData(SQLiteBlob &handle, int64_t rowId) {
  if (handle.isOpen()) {
    handle.reopen(rowId);
  } else {
    handle.open(SQLiteTableCommitTable, "data", rowId, 0);
  }
  const int size = handle.size();
  Blob data;
  if (size != 0) {
    data.resize(static_cast<size_t>(size));
    handle.read(data.data(), size, 0);
  }
  return data;
}

// The record of a row read by a statement whose columns from first on are
// rowId, parent_id, timestamp, label, type, target_id.
std::shared_ptr<CommitData> sqliteTableCommitRecord(SQLiteBlob &handle, const SQLiteStatement &statement,
                                                    int first, const CommitId &commitId) {
  const int64_t rowId = statement.columnInt64(0);
  const CommitId parent = statement.columnCommitId(first);
  const double timestamp = statement.columnDouble(first + 1);
  std::string label = statement.columnText(first + 2);
  const CommitType type = statement.columnCommitType(first + 3);
  const CommitId target = statement.columnCommitId(first + 4);
  Blob data = sqliteTableCommitData(handle, rowId);
  return CommitData::make(CommitHeader::make(commitId, parent, timestamp, std::move(label), type, target),
                          std::move(data));
}

const std::string SQLiteTableCommitSelectOne =
    "SELECT rowId, parent_id, timestamp, label, type, target_id, data FROM kq_commit WHERE commit_id=?";

// f run in a transaction of its own, unless the caller has one open.
template <class F>
auto sqliteTableCommitInTransaction(const std::shared_ptr<SQLite> &sqlite, F f) -> decltype(f()) {
  if (sqlite->inTransaction()) {
    return f();
  }
  sqlite->beginTransactionWithinCall(DatabaseTransactionMode::Deferred);
  try {
    auto result = f();
    sqlite->commit();
    return result;
  } catch (...) {
    if (sqlite->inTransaction()) {
      sqlite->rollback();
    }
    throw;
  }
}

bool sqliteTableCommitInsert(const std::shared_ptr<SQLite> &sqlite,
                             const std::shared_ptr<CommitData> &commitData, int size) {
  static const std::string name = "createCommitData";
  const Blob &data = commitData->data();
  const std::shared_ptr<CommitHeader> &header = commitData->header();
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(
      *sqlite, "INSERT OR IGNORE INTO kq_commit (commit_id, parent_id, timestamp, label, type, target_id, "
               "data) VALUES (?,?,?,?,?,?,?)");
  statement.bindCommitId(1, header->commitId());
  statement.bindCommitId(2, header->parentCommitId());
  statement.bindDouble(3, header->timestamp());
  statement.bindText(4, header->label());
  statement.bindCommitType(5, header->commitType());
  statement.bindCommitId(6, header->targetCommitId());
  statement.bindZeroBlob(7, static_cast<uint64_t>(size));
  statement.step();
  const bool added = sqlite->changes() != 0;
  statement.finalize();
  if (added && size != 0) {
    const int64_t rowId = sqlite->lastInsertRowid();
    SQLiteBlob handle(sqlite->db());
    handle.open(SQLiteTableCommitTable, "data", rowId, 1);
    if (handle.size() != size) {
      throw SQLiteErrors::blobSizeMismatch(SQLiteTableCommit::Component, name, rowId,
                                           static_cast<uint64_t>(size), static_cast<uint64_t>(handle.size()));
    }
    handle.write(data.data(), size, 0);
    handle.close();
  }
  return added;
}

} // namespace

void SQLiteTableCommit::createTable(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "createTable");
  sqlite->exec(
      "CREATE TABLE IF NOT EXISTS kq_commit (commit_id TEXT PRIMARY KEY, parent_id TEXT, timestamp REAL, "
      "label TEXT, type INTEGER, target_id TEXT, data BLOB) STRICT");
}

bool SQLiteTableCommit::hasTables(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "hasTables");
  const std::set<std::string> tables = sqlite->tables();
  return tables.count("kq_metadata") != 0 && tables.count("kq_blob") != 0 && tables.count("kq_commit") != 0;
}

std::set<CommitId> SQLiteTableCommit::commitIds(const std::shared_ptr<SQLite> &sqlite) {
  return commitIds(sqlite, "SELECT commit_id FROM kq_commit");
}

std::set<CommitId> SQLiteTableCommit::commitIds(const std::shared_ptr<SQLite> &sqlite,
                                                const std::string &query) {
  sqlite->checkOpened(Component, "commitIds");
  SQLiteStatement statement(sqlite->db());
  statement.prepare(query);
  std::set<CommitId> found;
  while (statement.step()) {
    found.insert(statement.columnCommitId(0));
  }
  return found;
}

std::set<CommitId> SQLiteTableCommit::headCommitIds(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "headCommitIds");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("SELECT commit_id, parent_id, type, target_id FROM kq_commit");
  std::set<CommitId> ids;
  std::set<CommitId> referenced;
  while (statement.step()) {
    ids.insert(statement.columnCommitId(0));
    referenced.insert(statement.columnCommitId(1));
    if (statement.columnCommitType(2) == CommitType::Merge) {
      referenced.insert(statement.columnCommitId(3));
    }
  }
  std::set<CommitId> heads;
  for (const CommitId &id : ids) {
    if (referenced.count(id) == 0) {
      heads.insert(id);
    }
  }
  return heads;
}

std::set<CommitId> SQLiteTableCommit::childrenCommitIds(const std::shared_ptr<SQLite> &sqlite,
                                                        const CommitId &commitId) {
  return sqliteTableCommitIdsOf(sqlite, "SELECT commit_id FROM kq_commit WHERE parent_id=?", commitId);
}

std::set<CommitId> SQLiteTableCommit::nephewCommitIds(const std::shared_ptr<SQLite> &sqlite,
                                                      const CommitId &commitId) {
  return sqliteTableCommitIdsOf(sqlite, "SELECT commit_id FROM kq_commit WHERE type=3 AND target_id=?",
                                commitId);
}

std::optional<CommitId> SQLiteTableCommit::firstCommitId(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "firstCommitId");
  return sqliteTableCommitSingle(commitIds(sqlite, "SELECT commit_id FROM kq_commit WHERE rowid=1"));
}

std::optional<CommitId> SQLiteTableCommit::lastCommitId(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "lastCommitId");
  // Every commit of the greatest time stamp, since a clock tick can hold a
  // whole line of them. The table has no index on the time stamp (every
  // insert would pay for it): one pass finds the greatest time stamp, as the
  // sort of a single row did, and a second reads the rows that hold it.
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, "SELECT commit_id, parent_id, timestamp, label, type, target_id FROM "
                                   "kq_commit WHERE timestamp = (SELECT max(timestamp) FROM kq_commit)");
  std::vector<std::shared_ptr<CommitHeader>> latest;
  while (statement.step()) {
    latest.push_back(CommitHeader::make(statement.columnCommitId(0), statement.columnCommitId(1),
                                        statement.columnDouble(2), statement.columnText(3),
                                        statement.columnCommitType(4), statement.columnCommitId(5)));
  }
  if (auto newest = CommitHeader::newest(latest)) {
    return newest->commitId();
  }
  return std::nullopt;
}

bool SQLiteTableCommit::commitExists(const std::shared_ptr<SQLite> &sqlite, const CommitId &commitId) {
  sqlite->checkOpened(Component, "commitExists");
  return sqlite->rowId(SQLiteTableCommitTable, "commit_id", commitId.hexString()).has_value();
}

std::shared_ptr<CommitHeader> SQLiteTableCommit::commitHeader(const std::shared_ptr<SQLite> &sqlite,
                                                              const CommitId &commitId) {
  sqlite->checkOpened(Component, "commitHeader");
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(
      *sqlite, "SELECT parent_id, timestamp, label, type, target_id FROM kq_commit WHERE commit_id=?");
  statement.bindCommitId(1, commitId);
  if (!statement.step()) {
    return nullptr;
  }
  return CommitHeader::make(commitId, statement.columnCommitId(0), statement.columnDouble(1),
                            statement.columnText(2), statement.columnCommitType(3),
                            statement.columnCommitId(4));
}

bool SQLiteTableCommit::createCommitData(const std::shared_ptr<SQLite> &sqlite,
                                         const std::shared_ptr<CommitData> &commitData) {
  static const std::string name = "createCommitData";
  sqlite->checkOpened(Component, name);
  const Blob &data = commitData->data();
  sqlite->checkPayloadSize(Component, name, data.size());
  const int size = static_cast<int>(data.size());
  // The row and its bytes go in together: a failure between the insert and
  // the write must not leave a commit of zeros behind.
  return sqliteTableCommitInTransaction(sqlite,
                                        [&] { return sqliteTableCommitInsert(sqlite, commitData, size); });
}

std::shared_ptr<CommitData> SQLiteTableCommit::commitData(const std::shared_ptr<SQLite> &sqlite,
                                                          const CommitId &commitId) {
  sqlite->checkOpened(Component, "commitData");
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, SQLiteTableCommitSelectOne);
  statement.bindCommitId(1, commitId);
  if (!statement.step()) {
    return nullptr;
  }
  SQLiteBlob handle(sqlite->db());
  return sqliteTableCommitRecord(handle, statement, 1, commitId);
}

std::vector<std::shared_ptr<CommitData>>
SQLiteTableCommit::commitDatas(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "commitDatas");
  SQLiteStatement statement(sqlite->db());
  statement.prepare(
      "SELECT rowId, commit_id, parent_id, timestamp, label, type, target_id, data FROM kq_commit");
  SQLiteBlob handle(sqlite->db());
  std::vector<std::shared_ptr<CommitData>> found;
  while (statement.step()) {
    found.push_back(sqliteTableCommitRecord(handle, statement, 2, statement.columnCommitId(1)));
  }
  return found;
}

namespace {

// One lookup per id.
std::vector<std::shared_ptr<CommitData>> sqliteTableCommitLookUp(const std::shared_ptr<SQLite> &sqlite,
                                                                 const std::set<CommitId> &commitIds) {
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, SQLiteTableCommitSelectOne);
  SQLiteBlob handle(sqlite->db());
  std::vector<std::shared_ptr<CommitData>> found;
  for (const CommitId &commitId : commitIds) {
    statement.bindCommitId(1, commitId);
    if (statement.step()) {
      found.push_back(sqliteTableCommitRecord(handle, statement, 1, commitId));
    }
    statement.reset();
  }
  return found;
}

// The rows of the ids read in one pass over the table, in id order; null when
// a row fails to read, since the lookups then name the failure of the first
// id in id order.
std::optional<std::vector<std::shared_ptr<CommitData>>>
sqliteTableCommitScan(const std::shared_ptr<SQLite> &sqlite, const std::set<CommitId> &commitIds) {
  // Ids compare as stored text, as the lookup's "commit_id=?" does: a row
  // matches when its text is exactly the 40 lowercase digits of an asked id.
  std::vector<const CommitId *> ids;
  ids.reserve(commitIds.size());
  DigestIdHelper::Table positions(commitIds.size());
  for (const CommitId &commitId : commitIds) {
    positions.insert(commitId.bytes(), ids.size());
    ids.push_back(&commitId);
  }
  std::vector<std::shared_ptr<CommitData>> byPosition(ids.size());
  try {
    SQLiteStatement statement(sqlite->db());
    statement.prepareCached(
        *sqlite, "SELECT rowId, commit_id, parent_id, timestamp, label, type, target_id FROM kq_commit");
    SQLiteBlob handle(sqlite->db());
    DigestIdHelper::Bytes bytes;
    while (statement.step()) {
      if (!DigestIdHelper::parseLowercase(statement.columnTextView(1), bytes)) {
        continue;
      }
      const uint64_t position = positions.find(bytes);
      if (position != DigestIdHelper::Table::None) {
        byPosition[position] = sqliteTableCommitRecord(handle, statement, 2, *ids[position]);
      }
    }
  } catch (const Error &) {
    return std::nullopt;
  }
  std::vector<std::shared_ptr<CommitData>> found;
  found.reserve(byPosition.size());
  for (auto &commitData : byPosition) {
    if (commitData) {
      found.push_back(std::move(commitData));
    }
  }
  return found;
}

// Below this many ids, or when the ids are less than a quarter of the rows, a
// lookup per id costs less than a pass over the table.
constexpr size_t SQLiteTableCommitScanMinimum = 64;

bool sqliteTableCommitScanPays(const std::shared_ptr<SQLite> &sqlite, size_t count) {
  if (count < SQLiteTableCommitScanMinimum) {
    return false;
  }
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, "SELECT max(rowid) FROM kq_commit");
  // Row ids start at 1 and only grow: the greatest bounds the row count.
  const int64_t rows = statement.step() ? statement.columnInt64(0) : 0;
  return static_cast<uint64_t>(rows) <= 4 * static_cast<uint64_t>(count);
}

} // namespace

std::vector<std::shared_ptr<CommitData>> SQLiteTableCommit::commitDatas(const std::shared_ptr<SQLite> &sqlite,
                                                                        const std::set<CommitId> &commitIds) {
  sqlite->checkOpened(Component, "commitDatas");
  // One read transaction for the whole batch, instead of a lock taken and
  // released on the file per commit.
  return sqliteTableCommitInTransaction(sqlite, [&] {
    if (sqliteTableCommitScanPays(sqlite, commitIds.size())) {
      if (auto found = sqliteTableCommitScan(sqlite, commitIds)) {
        return std::move(*found);
      }
    }
    return sqliteTableCommitLookUp(sqlite, commitIds);
  });
}

void SQLiteTableCommit::deleteCommit(const std::shared_ptr<SQLite> &sqlite, const CommitId &commitId) {
  // As SQL text run on the connection, a closed one is reported by "exec".
  sqlite->checkOpened(SQLite::Component, "exec");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE FROM kq_commit WHERE commit_id = ?");
  statement.bindCommitId(1, commitId);
  statement.step();
}

void SQLiteTableCommit::resetCommits(const std::shared_ptr<SQLite> &sqlite) {
  std::optional<CommitId> first = firstCommitId(sqlite);
  if (!first) {
    return;
  }
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE FROM kq_commit WHERE commit_id != ?");
  statement.bindCommitId(1, *first);
  statement.step();
}

} // namespace Tavik
