/*
 * Keeps named binary values in one SQLite table, one row per identifier. Each operation first
 * checks that the connection is open. Storing and fetching both look up the row id by name, then
 * move the bytes through an SQLiteBlob opened on that row instead of through a statement, so a row
 * must exist at its final size before its bytes can be written.
 */
#include "Tavik_SQLiteTableMetadata.h"

#include "Tavik_SQLite.h"
#include "Tavik_SQLiteBlob.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteStatement.h"

namespace Tavik {

const std::string SQLiteTableMetadata::Component = "Tavik.SQliteTableMetadata";

namespace {

// The lowercase "l" is part of the component's name in every error.
const std::string Table = "kq_metadata";

} // namespace

void SQLiteTableMetadata::createTable(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "createTable");
  sqlite->exec("CREATE TABLE IF NOT EXISTS kq_metadata (identifier TEXT PRIMARY KEY, data BLOB) "
               "STRICT");
}

std::set<std::string> SQLiteTableMetadata::ids(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "ids");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("SELECT identifier FROM kq_metadata");
  std::set<std::string> identifiers;
  while (statement.step()) {
    identifiers.insert(statement.columnText(0));
  }
  return identifiers;
}

bool SQLiteTableMetadata::has(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier) {
  sqlite->checkOpened(Component, "has");
  return sqlite->rowId(Table, "identifier", identifier).has_value();
}

void SQLiteTableMetadata::set(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier,
                              const Blob &data) {
  sqlite->checkOpened(Component, "set");
  // Comes before the cast to int, so that an oversized value is refused while its size still has
  // full width.
  sqlite->checkPayloadSize(Component, "set", data.size());
  const int size = static_cast<int>(data.size());
  std::optional<int64_t> found = sqlite->rowId(Table, "identifier", identifier);
  SQLiteStatement statement(sqlite->db());
  // Both statements take the data as parameter 1 and the identifier as parameter 2, so the same
  // binds serve either.
  statement.prepare(found ? "UPDATE kq_metadata SET data=? WHERE identifier=?"
                          : "INSERT INTO kq_metadata (data, identifier) VALUES (?, ?)");
  // Reserves the bytes as zeros, because an open blob handle cannot change a value's length. If a
  // later step throws, the row keeps its zeros until the caller rolls back.
  statement.bindZeroBlob(1, static_cast<uint64_t>(size));
  statement.bindText(2, identifier);
  statement.step();
  statement.finalize();
  // An UPDATE keeps the row's id and leaves the last insert row id alone, so that id is asked for
  // only after an INSERT.
  const int64_t rowId = found ? *found : sqlite->lastInsertRowid();

  SQLiteBlob blob(sqlite->db());
  blob.open(Table, "data", rowId, 1);
  if (blob.size() != size) {
    throw SQLiteErrors::blobSizeMismatch(Component, "set", rowId, static_cast<uint64_t>(size),
                                         static_cast<uint64_t>(blob.size()));
  }
  blob.write(data.data(), size, 0);
  blob.close();
}

std::optional<Blob> SQLiteTableMetadata::get(const std::shared_ptr<SQLite> &sqlite,
                                             const std::string &identifier) {
  sqlite->checkOpened(Component, "get");
  std::optional<int64_t> rowId = sqlite->rowId(Table, "identifier", identifier);
  if (!rowId) {
    return std::nullopt;
  }
  SQLiteBlob blob(sqlite->db());
  blob.open(Table, "data", *rowId, 0);
  Blob data(static_cast<size_t>(blob.size()));
  blob.read(data.data(), blob.size(), 0);
  blob.close();
  return data;
}

// An identifier without a row matches nothing, which SQLite does not treat as an error.
void SQLiteTableMetadata::del(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier) {
  sqlite->checkOpened(Component, "del");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE FROM kq_metadata WHERE identifier=?");
  statement.bindText(1, identifier);
  statement.step();
}

} // namespace Tavik
