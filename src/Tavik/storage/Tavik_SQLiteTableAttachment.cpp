/*
 * Stores one document per attachment and key, writing it in two stages: a row is inserted with a
 * zero-filled blob of the final size, then the bytes go in through a blob handle. Reading finds
 * the row id from the three ids and opens a handle on that row. Nothing is kept here between
 * calls; the last row id and the change count live on the connection, so set and del read them
 * right after their own statement. A caller that needs both stages of set to succeed or fail
 * together must have a transaction open around it.
 */
#include "Tavik_SQLiteTableAttachment.h"

#include "Tavik_SQLite.h"
#include "Tavik_SQLiteBlob.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteStatement.h"

namespace Tavik {

const std::string SQLiteTableAttachment::Component = "Tavik.SQLiteTableAttachment";

namespace {

const std::string SQLiteTableAttachmentTable = "kq_attachment";
const std::string SQLiteTableAttachmentColumn = "data";

// Takes three consecutive parameters, instance before concept, as the SQL texts here list them.
// Lookups start at 1; set starts at 2, because its blob is parameter 1, and so fills 2, 3 and 4.
void sqliteTableAttachmentBindKey(SQLiteStatement &statement, int first, const UUId &attachmentRuntimeId,
                                  const Key &key) {
  statement.bindUUId(first, attachmentRuntimeId);
  statement.bindUUId(first + 1, key.instanceId);
  statement.bindUUId(first + 2, key.conceptRuntimeId);
}

} // namespace

bool SQLiteTableAttachment::hasTables(const std::shared_ptr<SQLite> &sqlite) {
  const std::set<std::string> tables = sqlite->tables();
  return tables.count("kq_metadata") != 0 && tables.count("kq_blob") != 0 &&
         tables.count(SQLiteTableAttachmentTable) != 0;
}

void SQLiteTableAttachment::createTable(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "createTable");
  // The table must keep its implicit rowid, by which the blob handles open a row, so it cannot
  // become WITHOUT ROWID. A table of that name already there is left as it is, whatever its
  // columns.
  sqlite->exec("CREATE TABLE IF NOT EXISTS kq_attachment (attachment_rid TEXT NOT NULL, instance_id TEXT NOT "
               "NULL, concept_rid TEXT NOT NULL, data BLOB, PRIMARY KEY(attachment_rid, instance_id, "
               "concept_rid)) STRICT");
}

std::optional<int64_t> SQLiteTableAttachment::rowIdInTable(const std::shared_ptr<SQLite> &sqlite,
                                                           const UUId &attachmentRuntimeId, const Key &key) {
  // The table's own operations test the connection before they get here; a
  // direct caller with a closed connection gets the same clear error.
  sqlite->checkOpened(Component, "rowIdInTable");
  SQLiteStatement statement(sqlite->db());
  statement.prepare(
      "SELECT rowid FROM kq_attachment WHERE attachment_rid=? AND instance_id=? AND concept_rid=?");
  sqliteTableAttachmentBindKey(statement, 1, attachmentRuntimeId, key);
  // The primary key covers all three columns, so at most one row matches and a single step settles
  // it.
  if (!statement.step()) {
    return std::nullopt;
  }
  return statement.columnInt64(0);
}

std::vector<Key> SQLiteTableAttachment::keys(const std::shared_ptr<SQLite> &sqlite,
                                             const UUId &attachmentRuntimeId) {
  sqlite->checkOpened(Component, "keys");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("SELECT instance_id, concept_rid FROM kq_attachment WHERE attachment_rid=?");
  statement.bindUUId(1, attachmentRuntimeId);
  std::vector<Key> keys;
  while (statement.step()) {
    // A stored id that does not parse raises out of the loop, so the caller gets the error and no
    // partial list.
    keys.emplace_back(statement.columnUUId(0), statement.columnUUId(1));
  }
  return keys;
}

bool SQLiteTableAttachment::has(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId,
                                const Key &key) {
  sqlite->checkOpened(Component, "has");
  // Only the row id is looked up; the document's bytes are not read.
  return rowIdInTable(sqlite, attachmentRuntimeId, key).has_value();
}

std::optional<Blob> SQLiteTableAttachment::get(const std::shared_ptr<SQLite> &sqlite,
                                               const UUId &attachmentRuntimeId, const Key &key) {
  sqlite->checkOpened(Component, "get");
  const std::optional<int64_t> rowId = rowIdInTable(sqlite, attachmentRuntimeId, key);
  if (!rowId) {
    return std::nullopt;
  }
  SQLiteBlob handle(sqlite->db());
  handle.open(SQLiteTableAttachmentTable, SQLiteTableAttachmentColumn, *rowId, 0);
  const int size = handle.size();
  // An empty document gives an empty buffer, which stays distinct from the nullopt of a key
  // without a row.
  Blob data(static_cast<size_t>(size), 0);
  handle.read(data.data(), size, 0);
  handle.close();
  return data;
}

bool SQLiteTableAttachment::set(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId,
                                const Key &key, const Blob &data) {
  static const std::string name = "set";
  sqlite->checkOpened(Component, name);
  // The size is bound and written as a 32-bit signed count: refuse what does
  // not fit before the earlier row is replaced.
  sqlite->checkPayloadSize(Component, name, data.size());
  const int size = static_cast<int>(data.size());
  SQLiteStatement statement(sqlite->db());
  statement.prepare("INSERT OR REPLACE INTO kq_attachment (data, attachment_rid, instance_id, concept_rid) "
                    "VALUES (?,?,?,?)");
  // A blob handle cannot change a blob's length, so the row gets its final size now: for 5 bytes
  // of data, 5 zeros are inserted, the handle must report 5, and 5 bytes are written at offset 0.
  statement.bindZeroBlob(1, static_cast<uint64_t>(size));
  sqliteTableAttachmentBindKey(statement, 2, attachmentRuntimeId, key);
  statement.step();
  statement.finalize();
  // Read before anything else is inserted on this connection, which would move it to another row.
  const int64_t rowId = sqlite->lastInsertRowid();
  if (rowId == -1) {
    throw SQLiteErrors::function(Component, name, "-1");
  }
  if (rowId == 0) {
    return false;
  }
  SQLiteBlob handle(sqlite->db());
  handle.open(SQLiteTableAttachmentTable, SQLiteTableAttachmentColumn, rowId, 1);
  // Checked before writing: a longer blob would keep zeros after the data, and a shorter one could
  // not take it all.
  if (handle.size() != size) {
    throw SQLiteErrors::blobSizeMismatch(Component, name, rowId, static_cast<uint64_t>(size),
                                         static_cast<uint64_t>(handle.size()));
  }
  handle.write(data.data(), size, 0);
  handle.close();
  return true;
}

bool SQLiteTableAttachment::del(const std::shared_ptr<SQLite> &sqlite, const UUId &attachmentRuntimeId,
                                const Key &key) {
  sqlite->checkOpened(Component, "del");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE FROM kq_attachment WHERE attachment_rid=? AND instance_id=? AND concept_rid=?");
  sqliteTableAttachmentBindKey(statement, 1, attachmentRuntimeId, key);
  statement.step();
  statement.finalize();
  // The count is that of the DELETE just run: 1 when the key had a row, 0 when it had none, which
  // is no error.
  return sqlite->changes() != 0;
}

} // namespace Tavik
