/*
 * Stores blobs in the SQLite table kq_blob, one row or several per blob, each row covering an
 * inclusive byte range from start to end. create puts a small blob in whole and frozen. createZero
 * and streamCreate lay out empty, unfrozen rows, which write and streamWrite fill and freeze and
 * streamClose mark complete. A stream lives under a sid- name until streamClose renames its rows
 * to the blob id. verifyRows hashes the stored rows of an identifier and deletes them when they do
 * not match. The statements run on the caller's open connection, and none of them begins a
 * transaction.
 */
#include "Tavik_SQLiteTableBlob.h"

#include "Tavik_BlobStream.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteBlob.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteStatement.h"
#include "Tavik_SQLiteTableBlobErrors.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace Tavik {

const std::string SQLiteTableBlob::Component = "Tavik.SQLiteTableBlob ";

namespace {

// Zero means that no lower size is set and MaxRowSize applies. It is shared by the whole process,
// hence atomic.
std::atomic<uint64_t> SQLiteTableBlobLoweredRowSize{0};

const std::string SQLiteTableBlobTable = "kq_blob";
const std::string SQLiteTableBlobColumn = "data";

// The piece in which verifyRows reads rows back.
constexpr uint64_t SQLiteTableBlobVerifyPiece = 1 << 20;

// BETWEEN takes in both ends, matching the inclusive end column. The row of an empty blob has
// start and end 0, so offset 0 finds it.
const std::string SQLiteTableBlobRowFinder = "SELECT rowid, chunked, frozen, start, end, size FROM kq_blob "
                                             "WHERE identifier=? AND ? BETWEEN start AND end";
// Limited to stream=1, so the rows stop matching once streamClose has cleared the flag.
const std::string SQLiteTableBlobStreamRowFinder =
    "SELECT rowid,  chunked, frozen, start, end, size FROM kq_blob "
    "WHERE identifier=? AND ? BETWEEN start AND end and stream=1";

// A negative limit counts as 0, so the size checks refuse any size above 0 instead of comparing
// with a huge unsigned number.
uint64_t maxDatabaseSizeOf(const std::shared_ptr<SQLite> &sqlite) {
  int64_t size = sqlite->maxDatabaseSize();
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// Inserts the rows of a blob of size bytes, split at the row size, with the
// statement prepared by the caller; binds identifier as text. Every row starts
// empty, a stream's as a zero blob's, and grows as its bytes are written: a
// size announced by a caller or a peer costs one small row per row size
// before its bytes come, whatever it is.
void insertSQLiteTableBlobRows(SQLiteStatement &statement, const std::string &identifier,
                               const BlobLayout &blobLayout, uint64_t size, bool stream) {
  // Read once, so that the rows of one blob are cut at the same size even if the setting changes
  // meanwhile.
  const uint64_t row = SQLiteTableBlob::rowSize();
  // A blob of exactly the row size still fits one row and is not chunked.
  const int chunked = size > row ? 1 : 0;
  uint64_t start = 0;
  uint64_t remaining = size;
  // Runs at least once, so an empty blob gets its row too. With a row size of 10 and a size of 25
  // the rows are 0 to 9, 10 to 19 and 20 to 24, and each records the whole size, 25.
  do {
    const uint64_t length = std::min(remaining, row);
    statement.bindText(1, identifier);
    statement.bindBlobLayout(2, blobLayout);
    statement.bindInt64(3, static_cast<int64_t>(size));
    statement.bindInt32(4, chunked);
    statement.bindInt64(5, static_cast<int64_t>(start));
    // An empty row ends where it starts; subtracting 1 from start 0 would wrap.
    statement.bindInt64(6, static_cast<int64_t>(length == 0 ? start : start + length - 1));
    // The column's default is 1, so the unfrozen state has to be bound explicitly.
    statement.bindInt32(7, 0);
    int next = 8;
    // The stream insert has one more column before data, so data is parameter 9 there and 8
    // otherwise.
    if (stream) {
      statement.bindInt32(next++, 1);
    }
    statement.bindZeroBlob(next, 0);
    statement.step();
    statement.reset();
    start += length;
    remaining -= length;
  } while (remaining > 0);
}

// One row's bookkeeping, copied out of the finder so that the statement can be reset for the next
// row. size is that of the whole blob, not of the row.
struct SQLiteTableBlobFoundRow {
  int64_t rowId;
  bool chunked;
  bool frozen;
  uint64_t start;
  uint64_t end;
  uint64_t size;
};

// The row holding offset, through a finder whose first parameter is bound.
std::optional<SQLiteTableBlobFoundRow>
findSQLiteTableBlobRow(SQLiteStatement &finder, const std::string &identifier, uint64_t offset) {
  // The finder may still stand on the row of the previous call, and SQLite refuses to bind to a
  // statement that was stepped and not reset.
  finder.reset();
  finder.bindText(1, identifier);
  finder.bindInt64(2, static_cast<int64_t>(offset));
  if (!finder.step()) {
    return std::nullopt;
  }
  return SQLiteTableBlobFoundRow{finder.columnInt64(0),
                                 finder.columnInt32(1) != 0,
                                 finder.columnInt32(2) != 0,
                                 static_cast<uint64_t>(finder.columnInt64(3)),
                                 static_cast<uint64_t>(finder.columnInt64(4)),
                                 static_cast<uint64_t>(finder.columnInt64(5))};
}

// Grows the bytes of the row rowId from length to newLength, keeping them,
// its row id and its other columns; the new bytes are zeros. The bytes move
// through one piece of memory, never the whole row: the row is copied into a
// new one of the new length, which then takes the old one's place.
void growSQLiteTableBlobRow(const std::shared_ptr<SQLite> &sqlite, int64_t rowId, uint64_t length,
                            uint64_t newLength) {
  SQLiteStatement statement(sqlite->db());
  // SQLite's blob handles cannot change a length, so growing means rewriting the row. With no
  // bytes to keep, an update in place does it.
  if (length == 0) {
    statement.prepare("UPDATE kq_blob SET data=? WHERE rowid=?");
    statement.bindZeroBlob(1, newLength);
    statement.bindInt64(2, rowId);
    statement.step();
    return;
  }
  // A copy left by a growth that was interrupted is dropped first.
  statement.prepare("DELETE FROM kq_blob WHERE rowid IN (SELECT g.rowid FROM kq_blob g, kq_blob o WHERE "
                    "o.rowid=? AND g.identifier='grow-' || o.identifier AND g.start=o.start)");
  statement.bindInt64(1, rowId);
  statement.step();
  statement.finalize();
  // The primary key is (identifier, start), so the copy needs another identifier while the old row
  // exists. Under the grow- prefix, lookups by blob id or stream name do not see it.
  statement.prepare(
      "INSERT INTO kq_blob (identifier, layout, size, chunked, start, end, frozen, stream, data) "
      "SELECT 'grow-' || identifier, layout, size, chunked, start, end, frozen, stream, ? "
      "FROM kq_blob WHERE rowid=?");
  statement.bindZeroBlob(1, newLength);
  statement.bindInt64(2, rowId);
  statement.step();
  statement.finalize();
  // Has to be read before another insert on this connection replaces it.
  const int64_t grown = sqlite->lastInsertRowid();
  {
    // The enclosing scope ends both handles before the rows are changed below, since SQLite
    // expires a blob handle whose row is modified.
    SQLiteBlob from(sqlite->db());
    SQLiteBlob to(sqlite->db());
    from.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 0);
    to.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, grown, 1);
    // length is above 0 here, so piece is not empty and the loop advances. A row of 2.5 MiB passes
    // in pieces of 1, 1 and 0.5 MiB.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min(length, SQLiteTableBlobVerifyPiece)));
    for (uint64_t done = 0; done < length;) {
      const uint64_t count = std::min<uint64_t>(length - done, piece.size());
      from.read(piece.data(), static_cast<int>(count), static_cast<int>(done));
      to.write(piece.data(), static_cast<int>(count), static_cast<int>(done));
      done += count;
    }
  }
  // The old row goes first: its rowid and its (identifier, start) key must both be free before the
  // copy can take them.
  statement.prepare("DELETE FROM kq_blob WHERE rowid=?");
  statement.bindInt64(1, rowId);
  statement.step();
  statement.finalize();
  // The prefix has five characters and substr counts from 1, so the old identifier begins at
  // position 6. The rowid is restored because BlobInfo carries it and blobRead finds rows by it.
  statement.prepare("UPDATE kq_blob SET rowid=?, identifier=substr(identifier, 6) WHERE rowid=?");
  statement.bindInt64(1, rowId);
  statement.bindInt64(2, grown);
  statement.step();
}

// Reads (writable false) or writes the byte range row by row, starting with
// the row already found; a missing row raises invalidOffset(text).
// A write starts within what its first row holds already (and within
// written, the end of the bytes the caller knows to be written, when given):
// no write leaves a gap, so none makes a row grow by more than it carries.
void transferSQLiteTableBlobRows(const std::shared_ptr<SQLite> &sqlite, SQLiteStatement &finder,
                                 const std::string &identifier, const std::string &name,
                                 const std::string &text, SQLiteTableBlobFoundRow row, uint8_t *bytes,
                                 uint64_t size, uint64_t offset, bool writable,
                                 std::optional<uint64_t> written = std::nullopt) {
  SQLiteBlob handle(sqlite->db());
  if (writable) {
    // Opened for reading, as only the length is wanted. This check also runs for a write of 0
    // bytes, which then skips the loop.
    handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, row.rowId, 0);
    uint64_t held = row.start + static_cast<uint64_t>(handle.size());
    handle.close();
    // Growth can leave zeros past the last byte written, so the row's length may say too much:
    // appending 1 byte to 4 can grow the row to 8. A written of 5 from the caller brings held back
    // to 5.
    if (written) {
      held = std::min(held, *written);
    }
    // An equal offset appends and a smaller one overwrites. If a row starting at 10 holds 4 bytes,
    // held is 14 at most: offset 15 is refused.
    if (offset > held) {
      throw SQLiteTableBlobErrors::writeGap(SQLiteTableBlob::Component, name, text, offset, held);
    }
  }
  bool first = true;
  while (size > 0) {
    // The caller has looked up and checked the first row; later ones are found by the advancing
    // offset.
    if (!first) {
      std::optional<SQLiteTableBlobFoundRow> found = findSQLiteTableBlobRow(finder, identifier, offset);
      if (!found) {
        throw SQLiteTableBlobErrors::invalidOffset(SQLiteTableBlob::Component, name, text, offset);
      }
      row = *found;
    }
    first = false;
    // Cut at the end of the row: with a row from 0 to 9, 8 bytes at offset 7 become 3 here and 5
    // in the next row.
    const uint64_t count = std::min(size, row.end - offset + 1);
    handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, row.rowId, writable ? 1 : 0);
    // The handle counts from the start of the row, not of the blob, so row.start is taken off here
    // and in the calls below.
    const uint64_t needed = offset - row.start + count;
    const auto length = static_cast<uint64_t>(handle.size());
    if (writable && length < needed) {
      // Twice what the row holds, so that a blob written piece by piece is
      // copied a bounded number of times; never more than its share.
      handle.close();
      // In a row with a share of 100, 10 bytes held and 12 needed give 20, while 60 held and 70
      // needed give 100 and not 120.
      growSQLiteTableBlobRow(sqlite, row.rowId, length,
                             std::min(row.end - row.start + 1, std::max(needed, 2 * length)));
      // Growing rewrites the row, which would expire an open handle. It was closed for that and is
      // opened again by the rowid the row has kept.
      handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, row.rowId, 1);
    }
    if (writable) {
      handle.write(bytes, static_cast<int>(count), static_cast<int>(offset - row.start));
    } else {
      handle.read(bytes, static_cast<int>(count), static_cast<int>(offset - row.start));
    }
    handle.close();
    bytes += count;
    offset += count;
    size -= count;
  }
}

} // namespace

uint64_t SQLiteTableBlob::rowSize() {
  uint64_t lowered = SQLiteTableBlobLoweredRowSize.load(std::memory_order_relaxed);
  return lowered == 0 ? MaxRowSize : lowered;
}

// A size of 0 removes the lowered value, and one above MaxRowSize is cut to it. Rows already
// stored keep their ranges, as lookups go by start and end and not by this size.
void SQLiteTableBlob::setRowSizeForTesting(uint64_t size) {
  SQLiteTableBlobLoweredRowSize.store(std::min(size, MaxRowSize), std::memory_order_relaxed);
}

// The prefix keeps stream names apart from blob ids, which share the identifier column. rowName in
// the stream methods has to come from here, or the rows are not found.
std::string SQLiteTableBlob::streamRowName(const UUId &streamId) { return "sid-" + streamId.uuidString(); }

void SQLiteTableBlob::createTable(const std::shared_ptr<SQLite> &sqlite) {
  static const std::string name = "createTable";
  sqlite->checkOpened(Component, name);
  // A connection whose length limit is too low is refused here, before the table is created, and
  // not at some later large insert.
  if (sqlite->maxLength() < RequiredMaxLength) {
    throw SQLiteTableBlobErrors::blobMaxLength(Component, name, sqlite->maxLength(), RequiredMaxLength);
  }
  // create leaves chunked, start, frozen and stream to these defaults, so changing one changes
  // what it stores. A table that exists already is left as it is.
  sqlite->exec("CREATE TABLE IF NOT EXISTS kq_blob (identifier TEXT, layout TEXT, size INTEGER DEFAULT 0, "
               "chunked INTEGER DEFAULT 0, start INTEGER DEFAULT 0, end INTEGER DEFAULT 0, frozen INTEGER "
               "DEFAULT 1, stream INTEGER DEFAULT 0, data BLOB, PRIMARY KEY(identifier, start)) STRICT");
}

// Each row carries the size of the whole blob, so start=0 makes a chunked blob count once. Without
// frozen blobs SUM, MIN and MAX are NULL, which SQLite converts to 0 when read as an integer.
std::shared_ptr<BlobStatistics> SQLiteTableBlob::statistics(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "statistics");
  SQLiteStatement statement(sqlite->db());
  statement.prepare(
      "select COUNT(size), SUM(size), MIN(size), MAX(size) from kq_blob WHERE start=0 and frozen=1");
  statement.step();
  return BlobStatistics::make(
      static_cast<uint64_t>(statement.columnInt64(0)), static_cast<uint64_t>(statement.columnInt64(1)),
      static_cast<uint64_t>(statement.columnInt64(2)), static_cast<uint64_t>(statement.columnInt64(3)));
}

std::set<BlobId> SQLiteTableBlob::ids(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "ids");
  SQLiteStatement statement(sqlite->db());
  // frozen=1 also keeps out open streams, whose sid- names are not blob ids.
  statement.prepare("SELECT identifier FROM kq_blob WHERE start=0 and frozen=1");
  std::set<BlobId> found;
  while (statement.step()) {
    found.insert(statement.columnBlobId(0));
  }
  return found;
}

// Returns null both for an unknown id and for a blob that is not frozen yet; unfrozen finds the
// second kind.
std::shared_ptr<BlobInfo> SQLiteTableBlob::info(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId) {
  sqlite->checkOpened(Component, "info");
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(
      *sqlite,
      "SELECT layout, size, chunked, rowId FROM kq_blob WHERE identifier=? AND start=0 and frozen=1");
  statement.bindBlobId(1, blobId);
  if (!statement.step()) {
    return nullptr;
  }
  return BlobInfo::make(blobId, statement.columnBlobLayout(0),
                        static_cast<uint64_t>(statement.columnInt64(1)), statement.columnInt32(2) != 0,
                        statement.columnInt64(3));
}

// Ids without a frozen blob are skipped, so the result can be shorter than blobIds. It follows the
// order of the set, and callers have to match entries by id, not by position.
std::vector<std::shared_ptr<BlobInfo>> SQLiteTableBlob::infos(const std::shared_ptr<SQLite> &sqlite,
                                                              const std::set<BlobId> &blobIds) {
  sqlite->checkOpened(Component, "infos");
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(
      *sqlite,
      "SELECT layout, size, chunked, rowId FROM kq_blob WHERE identifier=? AND start=0 and frozen=1");
  std::vector<std::shared_ptr<BlobInfo>> found;
  for (const BlobId &blobId : blobIds) {
    statement.bindBlobId(1, blobId);
    if (statement.step()) {
      found.push_back(BlobInfo::make(blobId, statement.columnBlobLayout(0),
                                     static_cast<uint64_t>(statement.columnInt64(1)),
                                     statement.columnInt32(2) != 0, statement.columnInt64(3)));
    }
    statement.reset();
  }
  return found;
}

// Takes the rows of the id whether frozen or not, and returns true if there was at least one.
bool SQLiteTableBlob::del(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId) {
  sqlite->checkOpened(Component, "del");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE FROM kq_blob WHERE identifier=?");
  statement.bindBlobId(1, blobId);
  statement.step();
  return sqlite->changes() != 0;
}

// Stores a blob that fits in one row, frozen from the start. A row already present under this id
// with start 0, complete or not, makes the insert do nothing and the result false; its bytes are
// not compared with the new ones.
bool SQLiteTableBlob::create(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId,
                             const BlobLayout &blobLayout, const Blob &blob) {
  static const std::string name = "create";
  sqlite->checkOpened(Component, name);
  const uint64_t size = blob.size();
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "blob size", size);
  if (size > rowSize()) {
    throw SQLiteTableBlobErrors::requireHugeBlob(Component, name, blobId);
  }
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(
      *sqlite, "INSERT OR IGNORE INTO kq_blob (identifier, layout, size, end, data) VALUES (?, ?, ?, ?, ?)");
  statement.bindBlobId(1, blobId);
  statement.bindBlobLayout(2, blobLayout);
  statement.bindInt64(3, static_cast<int64_t>(size));
  // end is inclusive, so 10 bytes end at 9. An empty blob gets 0, as size - 1 would wrap.
  statement.bindInt64(4, size == 0 ? 0 : static_cast<int64_t>(size - 1));
  // The row is made at full length first because the handle below writes in place and cannot
  // lengthen it.
  statement.bindZeroBlob(5, size);
  statement.step();
  // changes() speaks of the latest statement, so it is read at once. An ignored insert leaves
  // lastInsertRowid at an earlier row, which is why the write below depends on added.
  const bool added = sqlite->changes() != 0;
  statement.finalize();
  if (size > 0 && added) {
    const int64_t rowId = sqlite->lastInsertRowid();
    SQLiteBlob handle(sqlite->db());
    handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 1);
    if (static_cast<uint64_t>(handle.size()) != size) {
      throw SQLiteErrors::blobSizeMismatch(Component, name, rowId, size,
                                           static_cast<uint64_t>(handle.size()));
    }
    handle.write(blob.data(), static_cast<int>(size), 0);
    handle.close();
  }
  return added;
}

// Returns nothing for an unknown id, but throws for a blob that is not frozen and for one split
// over rows, which has to be fetched in ranges with read.
std::optional<Blob> SQLiteTableBlob::get(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId) {
  static const std::string name = "get";
  sqlite->checkOpened(Component, name);
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite,
                          "SELECT rowId, chunked, frozen FROM kq_blob WHERE identifier=? AND start=0");
  statement.bindBlobId(1, blobId);
  if (!statement.step()) {
    return std::nullopt;
  }
  const int64_t rowId = statement.columnInt64(0);
  if (statement.columnInt32(2) == 0) {
    throw SQLiteTableBlobErrors::notFrozen(Component, name, blobId);
  }
  if (statement.columnInt32(1) != 0) {
    throw SQLiteTableBlobErrors::requireHugeBlob(Component, name, blobId);
  }
  statement.finalize();
  SQLiteBlob handle(sqlite->db());
  handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 0);
  Blob blob(static_cast<size_t>(handle.size()));
  handle.read(blob.data(), handle.size(), 0);
  handle.close();
  return blob;
}

// Reads one row whole by its rowid. size must equal the row's length exactly, since a shorter or
// longer request raises blobSizeMismatch. The row's state matters only through readable.
void SQLiteTableBlob::blobRead(const std::shared_ptr<SQLite> &sqlite, int64_t rowId, void *buffer,
                               uint64_t size, const std::function<bool(const RowState &)> &readable) {
  static const std::string name = "blobRead";
  sqlite->checkOpened(Component, name);
  if (size > rowSize()) {
    throw SQLiteTableBlobErrors::requireHugeBlob(Component, name, rowId);
  }
  // An empty readable skips the check. A row it turns down raises the same error as a rowid that
  // does not exist, so the caller sees no difference between the two.
  if (readable) {
    const std::optional<RowState> state = rowState(sqlite, rowId);
    if (!state || !readable(*state)) {
      throw missingRow(rowId);
    }
  }
  SQLiteBlob handle(sqlite->db());
  handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 0);
  if (static_cast<uint64_t>(handle.size()) != size) {
    throw SQLiteErrors::blobSizeMismatch(Component, name, rowId, static_cast<uint64_t>(handle.size()), size);
  }
  handle.read(buffer, static_cast<int>(size), 0);
  handle.close();
}

// Gives the bytes the row holds now. For an unfrozen row that can be less than its range, and it
// can include zeros from growth.
std::optional<uint64_t> SQLiteTableBlob::rowLength(const std::shared_ptr<SQLite> &sqlite, int64_t rowId) {
  sqlite->checkOpened(Component, "rowLength");
  const std::optional<RowState> state = rowState(sqlite, rowId);
  if (!state) {
    return std::nullopt;
  }
  return state->length;
}

// Answers for frozen, unfrozen and stream rows alike; the caller decides by the flags. Nothing is
// returned only when the rowid has no row.
std::optional<SQLiteTableBlob::RowState> SQLiteTableBlob::rowState(const std::shared_ptr<SQLite> &sqlite,
                                                                   int64_t rowId) {
  sqlite->checkOpened(Component, "rowState");
  SQLiteStatement statement(sqlite->db());
  // length() of a blob reads its size from the record header, not its bytes.
  statement.prepareCached(*sqlite,
                          "SELECT identifier, frozen, stream, length(data) FROM kq_blob WHERE rowid=?");
  statement.bindInt64(1, rowId);
  if (!statement.step()) {
    return std::nullopt;
  }
  const int64_t length = statement.columnInt64(3);
  return RowState{statement.columnText(0), statement.columnInt32(1) != 0, statement.columnInt32(2) != 0,
                  length < 0 ? 0 : static_cast<uint64_t>(length)};
}

Error SQLiteTableBlob::missingRow(int64_t rowId) {
  // The text the blob handle gives when it opens a row that is not there.
  return SQLiteErrors::function(SQLiteBlob::Component, "open", "no such rowid: " + std::to_string(rowId));
}

// Describes a blob laid out by createZero and not frozen yet. Nothing is returned for an unknown
// id or for a complete blob.
std::optional<SQLiteTableBlob::Unfrozen> SQLiteTableBlob::unfrozen(const std::shared_ptr<SQLite> &sqlite,
                                                                   const BlobId &blobId) {
  sqlite->checkOpened(Component, "unfrozen");
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, "SELECT layout, size, frozen FROM kq_blob WHERE identifier=? AND start=0");
  statement.bindBlobId(1, blobId);
  if (!statement.step() || statement.columnInt32(2) != 0) {
    return std::nullopt;
  }
  return Unfrozen{statement.columnBlobLayout(0), static_cast<uint64_t>(statement.columnInt64(1))};
}

bool SQLiteTableBlob::createZero(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId,
                                 const BlobLayout &blobLayout, uint64_t size) {
  static const std::string name = "createZero";
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  if (maxDatabaseSizeOf(sqlite) < size) {
    throw SQLiteTableBlobErrors::limit(Component, name, "database size", blobId.hexString(), size,
                                       maxDatabaseSizeOf(sqlite));
  }
  SQLiteStatement statement(sqlite->db());
  statement.prepare(
      "INSERT OR IGNORE INTO kq_blob (identifier, layout, size, chunked, start, end, frozen, data) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  // The id is bound as hex text here, while freeze, get and del bind the BlobId itself. They find
  // these rows only as long as both give the same text.
  insertSQLiteTableBlobRows(statement, blobId.hexString(), blobLayout, size, false);
  // This covers the insert of the last row only. When the blob is already laid out with the same
  // row size, each insert is ignored and the result is false.
  return sqlite->changes() != 0;
}

// Fills part of a blob laid out by createZero; the range may span rows. The last row ends at size
// - 1, so an offset equal to a size above 0 finds no row and raises invalidOffset, even for 0
// bytes.
void SQLiteTableBlob::write(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, const void *data,
                            uint64_t size, uint64_t offset, std::optional<uint64_t> written) {
  static const std::string name = "write";
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "offset", offset);
  const std::string text = blobId.hexString();
  if (offset >= maxDatabaseSizeOf(sqlite)) {
    throw SQLiteTableBlobErrors::limit(Component, name, "database size", text, offset,
                                       maxDatabaseSizeOf(sqlite));
  }
  SQLiteStatement finder(sqlite->db());
  finder.prepare(SQLiteTableBlobRowFinder);
  std::optional<SQLiteTableBlobFoundRow> row = findSQLiteTableBlobRow(finder, text, offset);
  if (!row) {
    throw SQLiteTableBlobErrors::invalidOffset(Component, name, text, offset);
  }
  // freeze and streamClose set the flag on the rows of an identifier in one statement, so the
  // first row's flag stands for the others.
  if (row->frozen) {
    throw SQLiteTableBlobErrors::frozen(Component, name, text);
  }
  // Two values within the int64 range add up to at most 2^64 - 2, so the unsigned sum does not
  // wrap.
  if (row->size < offset + size) {
    throw SQLiteTableBlobErrors::invalidSizeAtOffset(Component, name, text, size, offset, row->size);
  }
  // The helper takes one pointer for both directions. With writable true it passes it to
  // handle.write alone, which is why the const of data can be cast away.
  transferSQLiteTableBlobRows(sqlite, finder, text, name, text, *row,
                              const_cast<uint8_t *>(static_cast<const uint8_t *>(data)), size, offset, true,
                              written);
}

// Sets the flag without looking at lengths or bytes; comparing those is the work of checkRows.
// From here on write refuses the blob, and read and ids accept it.
bool SQLiteTableBlob::freeze(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId) {
  sqlite->checkOpened(Component, "freeze");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("UPDATE kq_blob SET frozen = 1 WHERE identifier=?");
  statement.bindBlobId(1, blobId);
  statement.step();
  return sqlite->changes() != 0;
}

// The counterpart of write for frozen blobs, chunked or not. The range has to lie within the blob:
// with a size of 25, offset 20 allows at most 5 bytes.
void SQLiteTableBlob::read(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, void *buffer,
                           uint64_t size, uint64_t offset) {
  static const std::string name = "read";
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "offset", offset);
  const std::string text = blobId.hexString();
  SQLiteStatement finder(sqlite->db());
  finder.prepare(SQLiteTableBlobRowFinder);
  std::optional<SQLiteTableBlobFoundRow> row = findSQLiteTableBlobRow(finder, text, offset);
  if (!row) {
    throw SQLiteTableBlobErrors::invalidOffset(Component, name, text, offset);
  }
  if (!row->frozen) {
    throw SQLiteTableBlobErrors::notFrozen(Component, name, blobId);
  }
  if (row->size < offset + size) {
    throw SQLiteTableBlobErrors::invalidSizeAtOffset(Component, name, text, size, offset, row->size);
  }
  transferSQLiteTableBlobRows(sqlite, finder, text, name, text, *row, static_cast<uint8_t *>(buffer), size,
                              offset, false);
}

// Unknown ids are skipped, but a single chunked blob makes the whole call throw. Blobs come back
// fully in memory.
std::vector<std::shared_ptr<BlobData>> SQLiteTableBlob::datas(const std::shared_ptr<SQLite> &sqlite,
                                                              const std::set<BlobId> &blobIds) {
  static const std::string name = "datas";
  sqlite->checkOpened(Component, name);
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite,
                          "SELECT rowId, chunked, layout FROM kq_blob WHERE identifier=? AND start=0");
  std::vector<std::shared_ptr<BlobData>> found;
  SQLiteBlob handle(sqlite->db());
  for (const BlobId &blobId : blobIds) {
    statement.bindBlobId(1, blobId);
    if (statement.step()) {
      if (statement.columnInt32(1) != 0) {
        throw SQLiteTableBlobErrors::requireHugeBlob(Component, name, blobId);
      }
      handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, statement.columnInt64(0), 0);
      Blob blob(static_cast<size_t>(handle.size()));
      handle.read(blob.data(), handle.size(), 0);
      handle.close();
      found.push_back(BlobData::make(blobId, statement.columnBlobLayout(2), std::move(blob)));
    }
    // Done last because the layout above is read from the current row; the reset then lets the
    // next id be bound.
    statement.reset();
  }
  // Smallest first. The sort is stable, so blobs of equal size keep the order of the id set: sizes
  // 5, 2, 5 become 2, 5, 5 with the two fives in their old order.
  std::stable_sort(found.begin(), found.end(),
                   [](const std::shared_ptr<BlobData> &a, const std::shared_ptr<BlobData> &b) {
                     return a->size() < b->size();
                   });
  return found;
}

// Returns the ids this call has added; those stored before are left out. A blob too large for one
// row throws and ends the loop after the earlier ones were inserted.
std::set<BlobId> SQLiteTableBlob::create(const std::shared_ptr<SQLite> &sqlite,
                                         const std::vector<std::shared_ptr<BlobData>> &blobDatas) {
  std::set<BlobId> added;
  for (const std::shared_ptr<BlobData> &blobData : blobDatas) {
    if (create(sqlite, blobData->blobId(), blobData->blobLayout(), blobData->blob())) {
      added.insert(blobData->blobId());
    }
  }
  return added;
}

UUId SQLiteTableBlob::streamCreate(const std::shared_ptr<SQLite> &sqlite, const BlobLayout &blobLayout,
                                   uint64_t size) {
  static const std::string name = "streamCreate";
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  const UUId streamId = UUId::create();
  const std::string rowName = streamRowName(streamId);
  if (maxDatabaseSizeOf(sqlite) < size) {
    throw SQLiteTableBlobErrors::limit(Component, name, "database size", rowName, size,
                                       maxDatabaseSizeOf(sqlite));
  }
  SQLiteStatement statement(sqlite->db());
  // No OR IGNORE here, unlike createZero: the id is new, so a clash with existing rows is an error
  // and not a blob to keep.
  statement.prepare(
      "INSERT INTO kq_blob (identifier, layout, size, chunked, start, end, frozen, stream, data) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insertSQLiteTableBlobRows(statement, rowName, blobLayout, size, true);
  return streamId;
}

void SQLiteTableBlob::streamWrite(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId,
                                  const void *data, uint64_t size, uint64_t offset,
                                  std::optional<uint64_t> written, bool visible) {
  static const std::string name = "streamWrite";
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "offset", offset);
  if (maxDatabaseSizeOf(sqlite) < offset + size) {
    throw SQLiteTableBlobErrors::limit(Component, name, "database size", streamId.uuidString(), offset,
                                       maxDatabaseSizeOf(sqlite));
  }
  const std::string rowName = streamRowName(streamId);
  const std::string braced = streamId.curlyBracedGuidString();
  SQLiteStatement finder(sqlite->db());
  finder.prepare(SQLiteTableBlobStreamRowFinder);
  // With visible false the lookup is skipped and the stream is reported just like one that does
  // not exist.
  std::optional<SQLiteTableBlobFoundRow> row =
      visible ? findSQLiteTableBlobRow(finder, rowName, offset) : std::nullopt;
  if (!row) {
    throw SQLiteTableBlobErrors::invalidOffset(Component, name, braced, offset);
  }
  if (row->frozen) {
    throw SQLiteTableBlobErrors::frozen(Component, name, braced);
  }
  if (row->size < offset + size) {
    throw SQLiteTableBlobErrors::invalidSizeAtOffset(Component, name, streamId.uuidString(), size, offset,
                                                     row->size);
  }
  transferSQLiteTableBlobRows(sqlite, finder, rowName, name, braced, *row,
                              const_cast<uint8_t *>(static_cast<const uint8_t *>(data)), size, offset, true,
                              written);
}

// Turns a written stream into the blob blobId by renaming its rows, without copying bytes. Nothing
// is hashed here: verifyRows does that, and as it takes the identifier as text it can be run on
// the stream's name beforehand.
void SQLiteTableBlob::streamClose(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId,
                                  const BlobId &blobId) {
  sqlite->checkOpened(Component, "streamClose");
  const std::string rowName = streamRowName(streamId);
  SQLiteStatement statement(sqlite->db());
  statement.prepare("SELECT frozen from kq_blob WHERE identifier=? AND start=0");
  statement.bindBlobId(1, blobId);
  // step() has to come first, as there is no column to read when no row was found.
  const bool stored = statement.step() && statement.columnInt32(0) != 0;
  statement.finalize();
  // The blob is complete already, so its rows stay and the stream's are dropped.
  if (stored) {
    statement.prepare("DELETE from kq_blob WHERE identifier=?");
    statement.bindText(1, rowName);
    statement.step();
    return;
  }
  // Returning here leaves partial rows of blobId alone: without a stream to replace them, the
  // delete below would only lose them.
  if (!sqlite->rowId(SQLiteTableBlobTable, "identifier", rowName)) {
    return;
  }
  // Rows of that id without a complete blob are what an interrupted copy
  // leaves: the stream takes their place.
  statement.prepare("DELETE from kq_blob WHERE identifier=?");
  statement.bindBlobId(1, blobId);
  statement.step();
  statement.finalize();
  // The rows keep their start values, so their new (identifier, start) keys are free only because
  // the rows of blobId have just been deleted. Clearing stream ends access through streamWrite.
  statement.prepare("UPDATE kq_blob SET identifier=?, frozen=1, stream=0 WHERE identifier=?");
  statement.bindBlobId(1, blobId);
  statement.bindText(2, rowName);
  statement.step();
}

// A stream without rows is no error, as the delete then matches nothing. After streamClose the
// rows carry the blob id and are out of reach here.
void SQLiteTableBlob::streamDelete(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId) {
  sqlite->checkOpened(Component, "streamDelete");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE from kq_blob WHERE identifier=?");
  statement.bindText(1, streamRowName(streamId));
  statement.step();
}

// Derives the id anew from layout and bytes, so a wrong layout is rejected just like changed
// bytes.
void SQLiteTableBlob::verifyBlob(const std::string &name, const BlobId &blobId, const BlobLayout &blobLayout,
                                 const Blob &blob) {
  const BlobId computed(blobLayout, blob);
  if (computed != blobId) {
    throw SQLiteTableBlobErrors::blobIdMismatch(Component, name, blobId, computed);
  }
}

// Works in two passes. The first compares ranges and lengths, and returns early for missing, badly
// laid out or short rows; the second hashes the bytes and compares the resulting id with blobId.
// It changes nothing in the table, so acting on the outcome is left to verifyRows.
SQLiteTableBlob::RowsCheck SQLiteTableBlob::checkRows(const std::shared_ptr<SQLite> &sqlite,
                                                      const std::string &name, const std::string &identifier,
                                                      const BlobId &blobId) {
  sqlite->checkOpened(Component, name);
  RowsCheck check;
  SQLiteStatement statement(sqlite->db());
  // First what the rows hold, from their record headers alone: rows not
  // written to their end are refused before a byte is read.
  statement.prepare("SELECT size, start, end, length(data) FROM kq_blob WHERE identifier=? ORDER BY start");
  statement.bindText(1, identifier);
  uint64_t expectedStart = 0;
  bool laidOut = true;
  while (statement.step()) {
    const uint64_t size = static_cast<uint64_t>(statement.columnInt64(0));
    const uint64_t start = static_cast<uint64_t>(statement.columnInt64(1));
    const uint64_t end = static_cast<uint64_t>(statement.columnInt64(2));
    const int64_t length = statement.columnInt64(3);
    // An empty blob's row has start and end 0, where end - start + 1 would give 1, so size 0 is
    // treated apart.
    const uint64_t capacity = size == 0 || end < start ? 0 : end - start + 1;
    // Missing doubles as the mark that no row has been seen, so a new RowsCheck has to start with
    // it. The first row sets the size that later rows must repeat.
    if (check.outcome == RowsCheck::Outcome::Missing) {
      check.outcome = RowsCheck::Outcome::Complete;
      check.size = size;
    }
    const uint64_t held = length < 0 ? 0 : static_cast<uint64_t>(length);
    // Each row must begin where the one before ended. For a size of 25 in rows of 10 the expected
    // starts are 0, 10 and 20; without the middle row, start 20 meets an expected 10 and the
    // layout is refused.
    laidOut = laidOut && start == expectedStart && size == check.size && held <= capacity;
    check.held += std::min(held, capacity);
    expectedStart = start + capacity;
  }
  statement.finalize();
  if (check.outcome == RowsCheck::Outcome::Missing) {
    return check;
  }
  // After the last row expectedStart is the end of the covered range, so this also catches a
  // missing tail.
  if (!laidOut || expectedStart != check.size) {
    check.outcome = RowsCheck::Outcome::Mismatch;
    return check;
  }
  // Lengths include zeros left by growth, so this finds only rows short of their range. Whether
  // the bytes are right is settled by the hash below.
  if (check.held != check.size) {
    check.outcome = RowsCheck::Outcome::Incomplete;
    return check;
  }
  statement.prepare("SELECT rowid, layout, size, start, end FROM kq_blob WHERE identifier=? ORDER BY start");
  statement.bindText(1, identifier);
  std::shared_ptr<BlobStream> hasher;
  SQLiteBlob handle(sqlite->db());
  Blob piece;
  bool complete = true;
  while (complete && statement.step()) {
    const uint64_t size = static_cast<uint64_t>(statement.columnInt64(2));
    // Made once, from the first row. For an empty blob piece has no bytes, but its row has none
    // either, so the read loop does not run.
    if (!hasher) {
      hasher = BlobStream::make(UUId(), statement.columnBlobLayout(1), size);
      piece.resize(static_cast<size_t>(std::min(size, SQLiteTableBlobVerifyPiece)));
    }
    const uint64_t start = static_cast<uint64_t>(statement.columnInt64(3));
    const uint64_t end = static_cast<uint64_t>(statement.columnInt64(4));
    const uint64_t capacity = size == 0 || end < start ? 0 : end - start + 1;
    handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, statement.columnInt64(0), 0);
    const uint64_t length = static_cast<uint64_t>(handle.size());
    // The length is compared again because this is a separate query. The second test keeps append
    // from being given more bytes than the size announced to the hasher.
    complete = length == capacity && capacity <= hasher->remaining();
    for (uint64_t done = 0; complete && done < length;) {
      const uint64_t count = std::min<uint64_t>(length - done, piece.size());
      handle.read(piece.data(), static_cast<int>(count), static_cast<int>(done));
      hasher->append(piece.data(), count);
      done += count;
    }
    handle.close();
  }
  statement.finalize();
  // Stays invalid unless the hasher has received as many bytes as it was made for; it is closed
  // and asked for an id only then.
  check.computed = BlobId::Invalid();
  if (hasher && complete && hasher->remaining() == 0) {
    hasher->close();
    check.computed = hasher->blobId();
  }
  check.outcome = check.computed == blobId ? RowsCheck::Outcome::Complete : RowsCheck::Outcome::Mismatch;
  return check;
}

// Takes the identifier as text, so that it serves blob ids and stream names alike.
void SQLiteTableBlob::deleteRows(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier) {
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE from kq_blob WHERE identifier=?");
  statement.bindText(1, identifier);
  statement.step();
}

// Chooses the error for an outcome that verifyRows does not accept: rows that are too short report
// held against size, anything else reports the expected and the computed id.
Error SQLiteTableBlob::refusal(const RowsCheck &check, const std::string &name, const std::string &what,
                               const BlobId &blobId) {
  if (check.outcome == RowsCheck::Outcome::Incomplete) {
    return SQLiteTableBlobErrors::incomplete(Component, name, what, check.held, check.size);
  }
  return SQLiteTableBlobErrors::blobIdMismatch(Component, name, blobId, check.computed);
}

// Returns false when the identifier has no rows and true when they hash to blobId. In the other
// cases it deletes the rows and throws, so a new transfer under that identifier can start afresh.
bool SQLiteTableBlob::verifyRows(const std::shared_ptr<SQLite> &sqlite, const std::string &name,
                                 const std::string &identifier, const std::string &what,
                                 const BlobId &blobId) {
  const RowsCheck check = checkRows(sqlite, name, identifier, blobId);
  if (check.outcome == RowsCheck::Outcome::Missing) {
    return false;
  }
  if (check.outcome != RowsCheck::Outcome::Complete) {
    // Deleted before the throw. If the caller rolls back its transaction because of the error,
    // SQLite brings the rows back.
    deleteRows(sqlite, identifier);
    throw refusal(check, name, what, blobId);
  }
  return true;
}

} // namespace Tavik
