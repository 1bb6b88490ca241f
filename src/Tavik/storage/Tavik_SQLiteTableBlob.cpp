#include "Tavik_SQLiteTableBlob.h"

#include "Tavik_BlobStream.h"
#include "Tavik_PeerServerLock.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteBlob.h"
#include "Tavik_SQLiteCallHold.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteStatement.h"
#include "Tavik_SQLiteTableBlobErrors.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sqlite3.h>

namespace Tavik {

const std::string SQLiteTableBlob::Component = "Tavik.SQLiteTableBlob ";

namespace {

std::atomic<uint64_t> SQLiteTableBlobLoweredRowSize{0};

const std::string SQLiteTableBlobTable = "kq_blob";
const std::string SQLiteTableBlobColumn = "data";

// The piece in which verifyRows reads rows back.
constexpr uint64_t SQLiteTableBlobVerifyPiece = 1 << 20;

const std::string SQLiteTableBlobRowFinder = "SELECT rowid, chunked, frozen, start, end, size FROM kq_blob "
                                             "WHERE identifier=? AND ? BETWEEN start AND end";
const std::string SQLiteTableBlobStreamRowFinder =
    "SELECT rowid,  chunked, frozen, start, end, size FROM kq_blob "
    "WHERE identifier=? AND ? BETWEEN start AND end and stream=1";

uint64_t maxDatabaseSizeOf(const std::shared_ptr<SQLite> &sqlite) {
  int64_t size = sqlite->maxDatabaseSize();
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// The piece in which closeRows copies the pieces into the blob's rows.
constexpr uint64_t SQLiteTableBlobJoinPiece = uint64_t(8) << 20;

// A blob handle that waits out the connection's busy time-out.
int sqliteTableBlobBusyTimeout(const std::shared_ptr<SQLite> &sqlite) {
  return sqlite->getTransactionTimeoutInMilliSeconds();
}

// The one empty row at start 0 with which a stream or a zero blob begins.
void insertSQLiteTableBlobHead(SQLiteStatement &statement, const std::string &identifier,
                               const BlobLayout &blobLayout, uint64_t size, bool stream) {
  statement.bindText(1, identifier);
  statement.bindBlobLayout(2, blobLayout);
  statement.bindInt64(3, static_cast<int64_t>(size));
  statement.bindInt32(4, size > SQLiteTableBlob::rowSize() ? 1 : 0);
  statement.bindInt64(5, 0);
  statement.bindInt64(6, 0);
  statement.bindInt32(7, 0);
  int next = 8;
  if (stream) {
    statement.bindInt32(next++, 1);
  }
  statement.bindZeroBlob(next, 0);
  statement.step();
}

// The row at start 0 of identifier: what the blob or stream is.
struct SQLiteTableBlobHead {
  int64_t rowId;
  BlobLayout layout;
  uint64_t size;
  bool chunked;
  bool frozen;
  bool stream;
};

std::optional<SQLiteTableBlobHead> findSQLiteTableBlobHead(const std::shared_ptr<SQLite> &sqlite,
                                                           const std::string &identifier) {
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, "SELECT rowid, layout, size, chunked, frozen, stream FROM kq_blob "
                                   "WHERE identifier=? AND start=0");
  statement.bindText(1, identifier);
  if (!statement.step()) {
    return std::nullopt;
  }
  return SQLiteTableBlobHead{statement.columnInt64(0),
                             statement.columnBlobLayout(1),
                             static_cast<uint64_t>(statement.columnInt64(2)),
                             statement.columnInt32(3) != 0,
                             statement.columnInt32(4) != 0,
                             statement.columnInt32(5) != 0};
}

// One row of identifier: its bytes run from start to start + length - 1.
struct SQLiteTableBlobPiece {
  int64_t rowId;
  uint64_t start;
  uint64_t end;
  uint64_t length;
};

std::vector<SQLiteTableBlobPiece> sqliteTableBlobPieces(const std::shared_ptr<SQLite> &sqlite,
                                                        const std::string &identifier,
                                                        uint64_t before = UINT64_MAX) {
  SQLiteStatement statement(sqlite->db());
  // length() of a blob reads its size from the record header, not its bytes.
  statement.prepareCached(*sqlite, "SELECT rowid, start, end, length(data) FROM kq_blob "
                                   "WHERE identifier=? AND start<? ORDER BY start");
  statement.bindText(1, identifier);
  statement.bindInt64(2, before > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(before));
  std::vector<SQLiteTableBlobPiece> pieces;
  while (statement.step()) {
    const int64_t length = statement.columnInt64(3);
    pieces.push_back({statement.columnInt64(0), static_cast<uint64_t>(statement.columnInt64(1)),
                      static_cast<uint64_t>(statement.columnInt64(2)),
                      length < 0 ? 0 : static_cast<uint64_t>(length)});
  }
  return pieces;
}

uint64_t sqliteTableBlobHeld(const std::vector<SQLiteTableBlobPiece> &pieces) {
  uint64_t held = 0;
  for (const SQLiteTableBlobPiece &piece : pieces) {
    if (piece.start > held) {
      break;
    }
    held = std::max(held, piece.start + piece.length);
  }
  return held;
}

// Whether the rows are those of a frozen blob of size bytes: row k at
// k * rowSize() holding min(rowSize(), size - start) bytes, its end the
// offset of its last byte (0 for an empty blob).
bool sqliteTableBlobLaidOut(const std::vector<SQLiteTableBlobPiece> &pieces, uint64_t size) {
  const uint64_t row = SQLiteTableBlob::rowSize();
  uint64_t start = 0;
  size_t k = 0;
  do {
    if (k == pieces.size()) {
      return false;
    }
    const uint64_t length = std::min(size - start, row);
    const SQLiteTableBlobPiece &piece = pieces[k++];
    if (piece.start != start || piece.length != length ||
        piece.end != (length == 0 ? 0 : start + length - 1)) {
      return false;
    }
    start += length;
  } while (start < size);
  return k == pieces.size();
}

// Writes size bytes at offset into the rows of identifier: in place where a
// row holds them, else as a new row of exactly the bytes that no row holds
// (up to the next row, and at most rowSize()). An empty row at that start
// (the first row of a stream) takes the bytes instead of a new row.
void fillSQLiteTableBlobRows(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier,
                             const SQLiteTableBlobHead &head, const uint8_t *bytes, uint64_t size,
                             uint64_t offset) {
  SQLiteStatement holder(sqlite->db());
  holder.prepareCached(*sqlite, "SELECT rowid, start, length(data) FROM kq_blob WHERE identifier=? AND "
                                "start<=? ORDER BY start DESC LIMIT 1");
  SQLiteStatement next(sqlite->db());
  next.prepareCached(*sqlite,
                     "SELECT start FROM kq_blob WHERE identifier=? AND start>? ORDER BY start LIMIT 1");
  SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
  while (size > 0) {
    holder.reset();
    holder.bindText(1, identifier);
    holder.bindInt64(2, static_cast<int64_t>(offset));
    std::optional<SQLiteTableBlobPiece> below;
    if (holder.step()) {
      const int64_t length = holder.columnInt64(2);
      below = SQLiteTableBlobPiece{holder.columnInt64(0), static_cast<uint64_t>(holder.columnInt64(1)), 0,
                                   length < 0 ? 0 : static_cast<uint64_t>(length)};
    }
    holder.reset();
    if (below && offset < below->start + below->length) {
      const uint64_t count = std::min(size, below->start + below->length - offset);
      handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, below->rowId, 1);
      handle.write(bytes, static_cast<int>(count), static_cast<int>(offset - below->start));
      handle.close();
      bytes += count;
      offset += count;
      size -= count;
      continue;
    }
    next.reset();
    next.bindText(1, identifier);
    next.bindInt64(2, static_cast<int64_t>(offset));
    const uint64_t limit = next.step() ? static_cast<uint64_t>(next.columnInt64(0)) : head.size;
    next.reset();
    const uint64_t count = std::min({size, limit - offset, SQLiteTableBlob::rowSize()});
    int64_t rowId = 0;
    SQLiteStatement statement(sqlite->db());
    if (below && below->start == offset) {
      statement.prepareCached(*sqlite, "UPDATE kq_blob SET data=?, end=? WHERE rowid=?");
      statement.bindZeroBlob(1, count);
      statement.bindInt64(2, static_cast<int64_t>(offset + count - 1));
      statement.bindInt64(3, below->rowId);
      statement.step();
      rowId = below->rowId;
    } else {
      statement.prepareCached(
          *sqlite, "INSERT INTO kq_blob (identifier, layout, size, chunked, start, end, frozen, stream, "
                   "data) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)");
      statement.bindText(1, identifier);
      statement.bindBlobLayout(2, head.layout);
      statement.bindInt64(3, static_cast<int64_t>(head.size));
      statement.bindInt32(4, head.chunked ? 1 : 0);
      statement.bindInt64(5, static_cast<int64_t>(offset));
      statement.bindInt64(6, static_cast<int64_t>(offset + count - 1));
      statement.bindInt32(7, head.stream ? 1 : 0);
      statement.bindZeroBlob(8, count);
      statement.step();
      rowId = sqlite->lastInsertRowid();
    }
    statement.finalize();
    handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 1);
    if (static_cast<uint64_t>(handle.size()) != count) {
      throw SQLiteErrors::blobSizeMismatch(SQLiteTableBlob::Component, "write", rowId, count,
                                           static_cast<uint64_t>(handle.size()));
    }
    handle.write(bytes, static_cast<int>(count), 0);
    handle.close();
    bytes += count;
    offset += count;
    size -= count;
  }
}

// The checks every write into an unfrozen blob or a stream makes before it
// writes a byte; the head row when they pass.
SQLiteTableBlobHead checkSQLiteTableBlobWrite(const std::shared_ptr<SQLite> &sqlite,
                                              const std::optional<SQLiteTableBlobHead> &head,
                                              const std::string &identifier, const std::string &name,
                                              const std::string &offsetText, const std::string &sizeText,
                                              uint64_t size, uint64_t offset, bool inOrder) {
  if (!head || (offset >= head->size && !(offset == 0 && head->size == 0))) {
    throw SQLiteTableBlobErrors::invalidOffset(SQLiteTableBlob::Component, name, offsetText, offset);
  }
  if (head->frozen) {
    throw SQLiteTableBlobErrors::frozen(SQLiteTableBlob::Component, name, offsetText);
  }
  if (head->size < offset + size) {
    throw SQLiteTableBlobErrors::invalidSizeAtOffset(SQLiteTableBlob::Component, name, sizeText, size, offset,
                                                     head->size);
  }
  if (inOrder) {
    const uint64_t held = sqliteTableBlobHeld(sqliteTableBlobPieces(sqlite, identifier, offset + 1));
    if (offset > held) {
      throw SQLiteTableBlobErrors::writeGap(SQLiteTableBlob::Component, name, offsetText, offset, held);
    }
  }
  return *head;
}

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

// What a pass of reads over a frozen blob keeps between its reads: the handle
// on the row read last, and that row as the finder found it. Both hold as
// long as the handle is not expired: the connection reads in one snapshot
// while it keeps the handle, and the library expires a handle whose row this
// connection changes.
// The handle holds no call lock of its own: it outlives the read that opened
// it, and the timer's thread may close it; the reads hold the call lock.
struct SQLiteTableBlobKeptRead final : SQLite::KeptRead {
  SQLiteTableBlobKeptRead(sqlite3 *db, int busyTimeout)
      : db(db), handle(db, busyTimeout, SQLiteBlob::CallHold::ByCaller) {}
  sqlite3 *db;
  SQLiteBlob handle;
  std::string identifier;
  SQLiteTableBlobFoundRow row{};
  // Whether the read under way opened the handle.
  bool opened = false;
};

// Reads the byte range of a frozen blob row by row, starting with the row
// already found; a missing row raises invalidOffset(text). Through the
// handle of kept, which the read before may have left on the row: on that
// row it goes on from the pages that read passed instead of walking the
// row's page chain from its start. kept ends on the last row read. False,
// nothing read, when the first row came from kept and its handle turns out
// expired: the row must be looked up again.
bool readSQLiteTableBlobRows(SQLiteStatement &finder, const std::string &identifier, const std::string &name,
                             const std::string &text, SQLiteTableBlobFoundRow row, uint8_t *bytes,
                             uint64_t size, uint64_t offset, SQLiteTableBlobKeptRead &kept,
                             bool rowFromKept) {
  bool first = true;
  while (size > 0) {
    if (!first) {
      std::optional<SQLiteTableBlobFoundRow> found = findSQLiteTableBlobRow(finder, identifier, offset);
      if (!found) {
        throw SQLiteTableBlobErrors::invalidOffset(SQLiteTableBlob::Component, name, text, offset);
      }
      row = *found;
    }
    first = false;
    const uint64_t count = std::min(size, row.end - offset + 1);
    const int at = static_cast<int>(offset - row.start);
    bool read = false;
    if (kept.handle.isOpen() && kept.handle.rowId() == row.rowId) {
      read = kept.handle.readUnlessExpired(bytes, static_cast<int>(count), at);
    }
    if (!read && rowFromKept) {
      kept.handle.close();
      return false;
    }
    rowFromKept = false;
    if (!read) {
      // A new open, not a reopen: an expired handle takes no reopen.
      kept.watch.renew(kept.db);
      kept.handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, row.rowId, 0);
      kept.handle.read(bytes, static_cast<int>(count), at);
      kept.opened = true;
    }
    kept.row = row;
    bytes += count;
    offset += count;
    size -= count;
  }
  return true;
}

// Lets the handle that a pass of reads keeps survive a look at the table that
// changes nothing (the checks a caller makes between two reads): taken before
// checkOpened would let it go, kept again when the look is over. The call
// lock is held from the take to the keep, so that a fork meets the pass in
// its slot.
class SQLiteTableBlobPassKeeper {
public:
  explicit SQLiteTableBlobPassKeeper(const std::shared_ptr<SQLite> &sqlite)
      : _sqlite(sqlite), _hold(sqlite->callLock()), _kept(sqlite->takeReader()) {}
  ~SQLiteTableBlobPassKeeper() { _sqlite->keepReader(std::move(_kept)); }
  SQLiteTableBlobPassKeeper(const SQLiteTableBlobPassKeeper &) = delete;
  SQLiteTableBlobPassKeeper &operator=(const SQLiteTableBlobPassKeeper &) = delete;

private:
  const std::shared_ptr<SQLite> &_sqlite;
  const SQLiteCallHold _hold;
  std::unique_ptr<SQLite::KeptRead> _kept;
};

} // namespace

uint64_t SQLiteTableBlob::rowSize() {
  uint64_t lowered = SQLiteTableBlobLoweredRowSize.load(std::memory_order_relaxed);
  return lowered == 0 ? MaxRowSize : lowered;
}

void SQLiteTableBlob::setRowSizeForTesting(uint64_t size) {
  SQLiteTableBlobLoweredRowSize.store(std::min(size, MaxRowSize), std::memory_order_relaxed);
}

std::string SQLiteTableBlob::streamRowName(const UUId &streamId) { return "sid-" + streamId.uuidString(); }

void SQLiteTableBlob::createTable(const std::shared_ptr<SQLite> &sqlite) {
  static const std::string name = "createTable";
  sqlite->checkOpened(Component, name);
  if (sqlite->maxLength() < RequiredMaxLength) {
    throw SQLiteTableBlobErrors::blobMaxLength(Component, name, sqlite->maxLength(), RequiredMaxLength);
  }
  sqlite->exec("CREATE TABLE IF NOT EXISTS kq_blob (identifier TEXT, layout TEXT, size INTEGER DEFAULT 0, "
               "chunked INTEGER DEFAULT 0, start INTEGER DEFAULT 0, end INTEGER DEFAULT 0, frozen INTEGER "
               "DEFAULT 1, stream INTEGER DEFAULT 0, data BLOB, PRIMARY KEY(identifier, start)) STRICT");
}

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
  statement.prepare("SELECT identifier FROM kq_blob WHERE start=0 and frozen=1");
  std::set<BlobId> found;
  while (statement.step()) {
    found.insert(statement.columnBlobId(0));
  }
  return found;
}

std::shared_ptr<BlobInfo> SQLiteTableBlob::info(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId) {
  const SQLiteTableBlobPassKeeper keeper(sqlite);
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

std::vector<std::shared_ptr<BlobInfo>> SQLiteTableBlob::infos(const std::shared_ptr<SQLite> &sqlite,
                                                              const std::set<BlobId> &blobIds) {
  const SQLiteTableBlobPassKeeper keeper(sqlite);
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

bool SQLiteTableBlob::del(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId) {
  sqlite->checkOpened(Component, "del");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE FROM kq_blob WHERE identifier=?");
  statement.bindBlobId(1, blobId);
  statement.step();
  return sqlite->changes() != 0;
}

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
  statement.bindInt64(4, size == 0 ? 0 : static_cast<int64_t>(size - 1));
  statement.bindZeroBlob(5, size);
  statement.step();
  const bool added = sqlite->changes() != 0;
  statement.finalize();
  if (size > 0 && added) {
    const int64_t rowId = sqlite->lastInsertRowid();
    SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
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
  SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
  handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 0);
  Blob blob(static_cast<size_t>(handle.size()));
  handle.read(blob.data(), handle.size(), 0);
  handle.close();
  return blob;
}

void SQLiteTableBlob::blobRead(const std::shared_ptr<SQLite> &sqlite, int64_t rowId, void *buffer,
                               uint64_t size, const std::function<bool(const RowState &)> &readable) {
  static const std::string name = "blobRead";
  sqlite->checkOpened(Component, name);
  if (size > rowSize()) {
    throw SQLiteTableBlobErrors::requireHugeBlob(Component, name, rowId);
  }
  if (readable) {
    const std::optional<RowState> state = rowState(sqlite, rowId);
    if (!state || !readable(*state)) {
      throw missingRow(rowId);
    }
  }
  SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
  handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 0);
  if (static_cast<uint64_t>(handle.size()) != size) {
    throw SQLiteErrors::blobSizeMismatch(Component, name, rowId, static_cast<uint64_t>(handle.size()), size);
  }
  handle.read(buffer, static_cast<int>(size), 0);
  handle.close();
}

std::optional<uint64_t> SQLiteTableBlob::rowLength(const std::shared_ptr<SQLite> &sqlite, int64_t rowId) {
  sqlite->checkOpened(Component, "rowLength");
  const std::optional<RowState> state = rowState(sqlite, rowId);
  if (!state) {
    return std::nullopt;
  }
  return state->length;
}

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
  insertSQLiteTableBlobHead(statement, blobId.hexString(), blobLayout, size, false);
  return sqlite->changes() != 0;
}

void SQLiteTableBlob::write(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, const void *data,
                            uint64_t size, uint64_t offset, bool inOrder) {
  static const std::string name = "write";
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "offset", offset);
  const std::string text = blobId.hexString();
  if (offset >= maxDatabaseSizeOf(sqlite)) {
    throw SQLiteTableBlobErrors::limit(Component, name, "database size", text, offset,
                                       maxDatabaseSizeOf(sqlite));
  }
  const SQLiteTableBlobHead head = checkSQLiteTableBlobWrite(sqlite, findSQLiteTableBlobHead(sqlite, text),
                                                             text, name, text, text, size, offset, inOrder);
  fillSQLiteTableBlobRows(sqlite, text, head, static_cast<const uint8_t *>(data), size, offset);
}

bool SQLiteTableBlob::freeze(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId) {
  sqlite->checkOpened(Component, "freeze");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("UPDATE kq_blob SET frozen = 1 WHERE identifier=?");
  statement.bindBlobId(1, blobId);
  statement.step();
  return sqlite->changes() != 0;
}

void SQLiteTableBlob::read(const std::shared_ptr<SQLite> &sqlite, const BlobId &blobId, void *buffer,
                           uint64_t size, uint64_t offset) {
  static const std::string name = "read";
  // What an opening of the pass's handle costs counts from here: the wait
  // for the file and the walk along the row to offset.
  const auto began = std::chrono::steady_clock::now();
  // Held for the whole read, the kept handle's reads included, and until the
  // pass is back in its slot (see SQLite::KeptRead).
  const SQLiteCallHold hold(sqlite->callLock());
  // Taken before checkOpened lets it go: the read before, if it was of the
  // same pass, left it.
  std::unique_ptr<SQLite::KeptRead> taken = sqlite->takeReader();
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "offset", offset);
  const std::string text = blobId.hexString();
  std::unique_ptr<SQLiteTableBlobKeptRead> kept(dynamic_cast<SQLiteTableBlobKeptRead *>(taken.release()));
  if (kept && kept->watch.holdsOthersAtRead(sqlite->db(), kept->lastRead)) {
    // A writer waits for the pass: this read begins a new one, which waits
    // for the writer's commit if it must.
    const SQLitePassWatch watch = kept->watch.again();
    kept = std::make_unique<SQLiteTableBlobKeptRead>(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
    kept->identifier = text;
    kept->watch = watch;
  }
  if (!kept || kept->identifier != text) {
    kept = std::make_unique<SQLiteTableBlobKeptRead>(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
    kept->identifier = text;
    kept->watch = SQLitePassWatch::of(*sqlite);
  }
  if (!kept->handle.isOpen()) {
    kept->watch.copyLogBack(*sqlite); // a new pass: this connection holds no snapshot of the file
  }
  SQLiteStatement finder(sqlite->db());
  finder.prepareCached(*sqlite, SQLiteTableBlobRowFinder);
  std::optional<SQLiteTableBlobFoundRow> row;
  // The finder's answer for that offset, in the snapshot the handle reads in.
  const bool rowFromKept = kept->handle.isOpen() && kept->row.start <= offset && offset <= kept->row.end;
  if (rowFromKept) {
    row = kept->row;
  } else {
    row = findSQLiteTableBlobRow(finder, text, offset);
  }
  if (!row) {
    throw SQLiteTableBlobErrors::invalidOffset(Component, name, text, offset);
  }
  if (!row->frozen) {
    throw SQLiteTableBlobErrors::notFrozen(Component, name, blobId);
  }
  if (row->size < offset + size) {
    throw SQLiteTableBlobErrors::invalidSizeAtOffset(Component, name, text, size, offset, row->size);
  }
  kept->opened = false;
  if (!readSQLiteTableBlobRows(finder, text, name, text, *row, static_cast<uint8_t *>(buffer), size, offset,
                               *kept, rowFromKept)) {
    read(sqlite, blobId, buffer, size, offset); // kept nothing: looks the row up
    return;
  }
  // A pass ends at the blob's end; one that goes on keeps the handle.
  if (offset + size < row->size && kept->handle.isOpen()) {
    if (kept->opened) {
      kept->watch.opened(began);
    }
    kept->lastRead = std::chrono::steady_clock::now();
    sqlite->keepReader(std::move(kept));
  }
}

std::vector<std::shared_ptr<BlobData>> SQLiteTableBlob::datas(const std::shared_ptr<SQLite> &sqlite,
                                                              const std::set<BlobId> &blobIds) {
  static const std::string name = "datas";
  sqlite->checkOpened(Component, name);
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite,
                          "SELECT rowId, chunked, layout FROM kq_blob WHERE identifier=? AND start=0");
  std::vector<std::shared_ptr<BlobData>> found;
  SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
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
    statement.reset();
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const std::shared_ptr<BlobData> &a, const std::shared_ptr<BlobData> &b) {
                     return a->size() < b->size();
                   });
  return found;
}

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
  statement.prepare(
      "INSERT INTO kq_blob (identifier, layout, size, chunked, start, end, frozen, stream, data) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insertSQLiteTableBlobHead(statement, rowName, blobLayout, size, true);
  return streamId;
}

void SQLiteTableBlob::streamWrite(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId,
                                  const void *data, uint64_t size, uint64_t offset, bool inOrder,
                                  bool visible) {
  static const std::string name = "streamWrite";
  sqlite->checkOpened(Component, name);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "size", size);
  SQLiteTableBlobErrors::checkInt64Limit(Component, name, "offset", offset);
  if (maxDatabaseSizeOf(sqlite) < offset + size) {
    throw SQLiteTableBlobErrors::limit(Component, name, "database size", streamId.uuidString(), offset,
                                       maxDatabaseSizeOf(sqlite));
  }
  const std::string rowName = streamRowName(streamId);
  std::optional<SQLiteTableBlobHead> head = visible ? findSQLiteTableBlobHead(sqlite, rowName) : std::nullopt;
  if (head && !head->stream) {
    head.reset();
  }
  const SQLiteTableBlobHead checked =
      checkSQLiteTableBlobWrite(sqlite, head, rowName, name, streamId.curlyBracedGuidString(),
                                streamId.uuidString(), size, offset, inOrder);
  fillSQLiteTableBlobRows(sqlite, rowName, checked, static_cast<const uint8_t *>(data), size, offset);
}

namespace {

// Gives the rows named identifier, laid out as a frozen blob's, the name of
// blobId, frozen: unfrozen rows of that id give way first.
void renameSQLiteTableBlobRows(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier,
                               const BlobId &blobId) {
  const std::string text = blobId.hexString();
  SQLiteStatement statement(sqlite->db());
  if (identifier != text) {
    SQLiteTableBlob::deleteUnfrozenRows(sqlite, text);
  }
  statement.prepare("UPDATE kq_blob SET identifier=?, frozen=1, stream=0 WHERE identifier=?");
  statement.bindText(1, text);
  statement.bindText(2, identifier);
  statement.step();
}

void deleteSQLiteTableBlobRows(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier) {
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, "DELETE from kq_blob WHERE identifier=?");
  statement.bindText(1, identifier);
  statement.step();
}

// The id of the bytes of rows laid out as a frozen blob's, read back in
// pieces.
BlobId hashSQLiteTableBlobRows(const std::shared_ptr<SQLite> &sqlite,
                               const std::vector<SQLiteTableBlobPiece> &pieces, const BlobLayout &layout,
                               uint64_t size) {
  std::shared_ptr<BlobStream> hasher = BlobStream::make(UUId(), layout, size);
  Blob piece(static_cast<size_t>(std::min(size, SQLiteTableBlobVerifyPiece)));
  SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
  for (const SQLiteTableBlobPiece &row : pieces) {
    handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, row.rowId, 0);
    for (uint64_t done = 0; done < row.length;) {
      const uint64_t count = std::min<uint64_t>(row.length - done, piece.size());
      handle.read(piece.data(), static_cast<int>(count), static_cast<int>(done));
      hasher->append(piece.data(), count);
      done += count;
    }
    handle.close();
  }
  hasher->close();
  return hasher->blobId();
}

// The bytes [offset, offset + bytes.size()) that the pieces of identifier
// hold, into bytes; where no piece holds them, bytes is left as it is.
void readSQLiteTableBlobPieces(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier,
                               uint64_t offset, Blob &bytes) {
  SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
  for (const SQLiteTableBlobPiece &piece : sqliteTableBlobPieces(sqlite, identifier, offset + bytes.size())) {
    const uint64_t from = std::max(offset, piece.start);
    const uint64_t to = std::min(offset + bytes.size(), piece.start + piece.length);
    if (from >= to) {
      continue;
    }
    handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, piece.rowId, 0);
    handle.read(bytes.data() + (from - offset), static_cast<int>(to - from),
                static_cast<int>(from - piece.start));
    handle.close();
  }
}

// The id of the bytes of the pieces of identifier, zeros where none holds
// them, read back without writing anything.
BlobId hashSQLiteTableBlobPieces(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier,
                                 const BlobLayout &layout, uint64_t size) {
  std::shared_ptr<BlobStream> hasher = BlobStream::make(UUId(), layout, size);
  Blob bytes;
  for (uint64_t offset = 0; offset < size;) {
    const uint64_t count = std::min(size - offset, SQLiteTableBlobJoinPiece);
    bytes.assign(static_cast<size_t>(count), 0);
    readSQLiteTableBlobPieces(sqlite, identifier, offset, bytes);
    hasher->append(bytes.data(), count);
    offset += count;
  }
  hasher->close();
  return hasher->blobId();
}

// Stores the bytes of the pieces (zeros where none holds them, saved where
// the caller took a piece out of the way) as the new frozen rows of blobId,
// each inserted at its final length and written in order through one handle,
// and answers their id. The rows are new pages of the transaction: nothing is
// journaled, nothing walks a page chain twice.
BlobId storeSQLiteTableBlobPieces(const std::shared_ptr<SQLite> &sqlite, const std::string &name,
                                  const BlobId &blobId, const SQLiteTableBlobHead &head,
                                  const std::vector<SQLiteTableBlobPiece> &pieces,
                                  const std::map<uint64_t, Blob> &saved) {
  std::shared_ptr<BlobStream> hasher = BlobStream::make(UUId(), head.layout, head.size);
  const uint64_t row = SQLiteTableBlob::rowSize();
  SQLiteBlob source(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
  SQLiteBlob target(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
  Blob bytes;
  uint64_t start = 0;
  do {
    const uint64_t length = std::min(row, head.size - start);
    SQLiteStatement statement(sqlite->db());
    statement.prepareCached(*sqlite, "INSERT INTO kq_blob (identifier, layout, size, chunked, start, end, "
                                     "frozen, stream, data) VALUES (?, ?, ?, ?, ?, ?, 1, 0, ?)");
    statement.bindBlobId(1, blobId);
    statement.bindBlobLayout(2, head.layout);
    statement.bindInt64(3, static_cast<int64_t>(head.size));
    statement.bindInt32(4, head.chunked ? 1 : 0);
    statement.bindInt64(5, static_cast<int64_t>(start));
    statement.bindInt64(6, static_cast<int64_t>(length == 0 ? 0 : start + length - 1));
    statement.bindZeroBlob(7, length);
    statement.step();
    const int64_t rowId = sqlite->lastInsertRowid();
    statement.finalize();
    if (length > 0) {
      target.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, rowId, 1);
      if (static_cast<uint64_t>(target.size()) != length) {
        throw SQLiteErrors::blobSizeMismatch(SQLiteTableBlob::Component, name, rowId, length,
                                             static_cast<uint64_t>(target.size()));
      }
    }
    for (uint64_t offset = start; offset < start + length;) {
      const uint64_t count = std::min(start + length - offset, SQLiteTableBlobJoinPiece);
      bytes.assign(static_cast<size_t>(count), 0);
      const auto take = [&](uint64_t from, uint64_t to, const std::function<void(uint64_t, uint64_t)> &read) {
        from = std::max(from, offset);
        to = std::min(to, offset + count);
        if (from < to) {
          read(from, to);
        }
      };
      for (const SQLiteTableBlobPiece &piece : pieces) {
        take(piece.start, piece.start + piece.length, [&](uint64_t from, uint64_t to) {
          source.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, piece.rowId, 0);
          source.read(bytes.data() + (from - offset), static_cast<int>(to - from),
                      static_cast<int>(from - piece.start));
          source.close();
        });
      }
      for (const auto &[at, kept] : saved) {
        take(at, at + kept.size(), [&](uint64_t from, uint64_t to) {
          std::copy(kept.begin() + static_cast<std::ptrdiff_t>(from - at),
                    kept.begin() + static_cast<std::ptrdiff_t>(to - at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(from - offset));
        });
      }
      hasher->append(bytes.data(), count);
      target.write(bytes.data(), static_cast<int>(count), static_cast<int>(offset - start));
      offset += count;
    }
    target.close();
    start += length;
  } while (start < head.size);
  hasher->close();
  return hasher->blobId();
}

} // namespace

void SQLiteTableBlob::streamClose(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId,
                                  const BlobId &blobId) {
  sqlite->checkOpened(Component, "streamClose");
  const std::string rowName = streamRowName(streamId);
  if (info(sqlite, blobId)) {
    deleteSQLiteTableBlobRows(sqlite, rowName);
    return;
  }
  const std::optional<SQLiteTableBlobHead> head = findSQLiteTableBlobHead(sqlite, rowName);
  if (!head || !sqliteTableBlobLaidOut(sqliteTableBlobPieces(sqlite, rowName), head->size)) {
    return;
  }
  renameSQLiteTableBlobRows(sqlite, rowName, blobId);
}

void SQLiteTableBlob::streamDelete(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId) {
  sqlite->checkOpened(Component, "streamDelete");
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE from kq_blob WHERE identifier=?");
  statement.bindText(1, streamRowName(streamId));
  statement.step();
}

uint64_t SQLiteTableBlob::held(const std::shared_ptr<SQLite> &sqlite, const std::string &identifier) {
  sqlite->checkOpened(Component, "held");
  return sqliteTableBlobHeld(sqliteTableBlobPieces(sqlite, identifier));
}

SQLiteTableBlob::Closed SQLiteTableBlob::closeRows(const std::shared_ptr<SQLite> &sqlite,
                                                   const std::string &name, const std::string &identifier,
                                                   const std::string &what, const BlobId &blobId, bool whole,
                                                   const Step &step) {
  sqlite->checkOpened(Component, name);
  const std::string text = blobId.hexString();
  const auto refuse = [&](const Error &error) {
    deleteUnfrozenRows(sqlite, identifier);
    throw error;
  };
  Closed closed = Closed::Missing;
  step([&] {
    closed = Closed::Missing;
    // A frozen blob of that id wins, whoever stored it: what identifier
    // names goes unless it is that blob itself.
    if (info(sqlite, blobId)) {
      if (identifier != text) {
        deleteSQLiteTableBlobRows(sqlite, identifier);
      }
      closed = Closed::Stored;
      return;
    }
    const std::optional<SQLiteTableBlobHead> head = findSQLiteTableBlobHead(sqlite, identifier);
    if (!head || head->frozen) {
      return;
    }
    std::vector<SQLiteTableBlobPiece> pieces = sqliteTableBlobPieces(sqlite, identifier);
    const uint64_t held = std::min(sqliteTableBlobHeld(pieces), head->size);
    if (whole && held < head->size) {
      refuse(SQLiteTableBlobErrors::incomplete(Component, name, what, held, head->size));
    }
    closed = Closed::Added;
    if (sqliteTableBlobLaidOut(pieces, head->size)) {
      const BlobId computed = hashSQLiteTableBlobRows(sqlite, pieces, head->layout, head->size);
      if (computed != blobId) {
        refuse(SQLiteTableBlobErrors::blobIdMismatch(Component, name, blobId, computed));
      }
      renameSQLiteTableBlobRows(sqlite, identifier, blobId);
      return;
    }
    // Bytes missing (a local caller's zero fill, or bytes that never came)
    // are proved before any room is made for the blob's rows.
    if (held < head->size) {
      const BlobId computed = hashSQLiteTableBlobPieces(sqlite, identifier, head->layout, head->size);
      if (computed != blobId) {
        refuse(SQLiteTableBlobErrors::blobIdMismatch(Component, name, blobId, computed));
      }
    }
    std::map<uint64_t, Blob> saved;
    if (identifier == text) {
      // A zero blob's pieces bear the blob's name: those that start where a
      // row of the blob starts make way, their bytes kept in memory.
      for (auto piece = pieces.begin(); piece != pieces.end();) {
        if (piece->start % rowSize() != 0) {
          ++piece;
          continue;
        }
        Blob kept(static_cast<size_t>(piece->length));
        SQLiteBlob handle(sqlite->db(), sqliteTableBlobBusyTimeout(sqlite));
        handle.open(SQLiteTableBlobTable, SQLiteTableBlobColumn, piece->rowId, 0);
        handle.read(kept.data(), static_cast<int>(kept.size()), 0);
        handle.close();
        SQLiteStatement statement(sqlite->db());
        statement.prepare("DELETE FROM kq_blob WHERE rowid=?");
        statement.bindInt64(1, piece->rowId);
        statement.step();
        saved.emplace(piece->start, std::move(kept));
        piece = pieces.erase(piece);
      }
    } else {
      deleteUnfrozenRows(sqlite, text); // what an interrupted copy left
    }
    const BlobId computed = storeSQLiteTableBlobPieces(sqlite, name, blobId, *head, pieces, saved);
    if (computed != blobId) {
      SQLiteStatement statement(sqlite->db());
      statement.prepare("DELETE FROM kq_blob WHERE identifier=? AND frozen=1");
      statement.bindBlobId(1, blobId);
      statement.step(); // the rows just made, in this transaction: no other blob of that id was there
      refuse(SQLiteTableBlobErrors::blobIdMismatch(Component, name, blobId, computed));
    }
    deleteUnfrozenRows(sqlite, identifier);
  });
  return closed;
}

void SQLiteTableBlob::dropUnreachableRows(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "dropUnreachableRows");
  // The ranges select by the primary key's order instead of scanning.
  sqlite->exec(
      "DELETE FROM kq_blob WHERE identifier >= 'grow-' AND identifier < 'grow.' AND EXISTS (SELECT 1 "
      "FROM kq_blob o WHERE o.identifier = substr(kq_blob.identifier, 6) AND o.start = kq_blob.start)");
  sqlite->exec("UPDATE kq_blob SET identifier = substr(identifier, 6) WHERE identifier >= 'grow-' AND "
               "identifier < 'grow.'");
}

namespace {

const std::string SQLiteTableBlobPeerStreams = "kq_peer_stream";

bool hasSQLiteTableBlobPeerStreams(const std::shared_ptr<SQLite> &sqlite) {
  return sqlite->rowId("sqlite_master", "name", SQLiteTableBlobPeerStreams).has_value();
}

// The file's name as the library opened it; empty for an in-memory database.
std::string sqliteTableBlobFileName(const std::shared_ptr<SQLite> &sqlite) {
  const char *file = sqlite3_db_filename(sqlite->db(), "main");
  return file != nullptr ? file : "";
}

bool hasSQLiteTableBlobLockOffsets(const std::shared_ptr<SQLite> &sqlite) {
  SQLiteStatement statement(sqlite->db());
  statement.prepare("SELECT 1 FROM pragma_table_info('kq_peer_stream') WHERE name='lock_offset'");
  return statement.step();
}

} // namespace

bool SQLiteTableBlob::hasPeerStreams(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "hasPeerStreams");
  if (!hasSQLiteTableBlobPeerStreams(sqlite)) {
    return false;
  }
  SQLiteStatement statement(sqlite->db());
  statement.prepare("SELECT 1 FROM kq_peer_stream LIMIT 1");
  return statement.step();
}

void SQLiteTableBlob::markPeerStream(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId,
                                     const PeerServerProcess &server) {
  sqlite->checkOpened(Component, "markPeerStream");
  sqlite->exec(
      "CREATE TABLE IF NOT EXISTS kq_peer_stream (identifier TEXT PRIMARY KEY, host TEXT, boot TEXT, "
      "pid_namespace INTEGER, process INTEGER, started INTEGER, lock_offset INTEGER) STRICT");
  // A list that an earlier build made has no byte column; its servers go on
  // listing their streams without one (they name their columns).
  if (!hasSQLiteTableBlobLockOffsets(sqlite)) {
    sqlite->exec("ALTER TABLE kq_peer_stream ADD COLUMN lock_offset INTEGER");
  }
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite,
                          "INSERT OR REPLACE INTO kq_peer_stream (identifier, host, boot, pid_namespace, "
                          "process, started, lock_offset) VALUES (?, ?, ?, ?, ?, ?, NULLIF(?, 0))");
  statement.bindText(1, streamRowName(streamId));
  statement.bindText(2, server.host);
  statement.bindText(3, server.boot);
  statement.bindInt64(4, server.pidNamespace);
  statement.bindInt64(5, server.process);
  statement.bindInt64(6, server.started);
  statement.bindInt64(7, server.lockOffset);
  statement.step();
}

int64_t SQLiteTableBlob::holdPeerServerLock(const std::shared_ptr<SQLite> &sqlite) {
  sqlite->checkOpened(Component, "holdPeerServerLock");
  const std::string path = sqliteTableBlobFileName(sqlite);
  return path.empty() ? 0 : PeerServerLock::hold(path);
}

void SQLiteTableBlob::unmarkPeerStream(const std::shared_ptr<SQLite> &sqlite, const UUId &streamId) {
  sqlite->checkOpened(Component, "unmarkPeerStream");
  if (!hasSQLiteTableBlobPeerStreams(sqlite)) {
    return;
  }
  SQLiteStatement statement(sqlite->db());
  statement.prepare("DELETE FROM kq_peer_stream WHERE identifier=?");
  statement.bindText(1, streamRowName(streamId));
  statement.step();
}

uint64_t SQLiteTableBlob::dropDepartedPeerStreams(const std::shared_ptr<SQLite> &sqlite,
                                                  const PeerServerProcess &self) {
  sqlite->checkOpened(Component, "dropDepartedPeerStreams");
  if (!hasSQLiteTableBlobPeerStreams(sqlite)) {
    return 0;
  }
  const std::string path = sqliteTableBlobFileName(sqlite);
  std::vector<std::string> departed;
  {
    SQLiteStatement statement(sqlite->db());
    statement.prepare(std::string("SELECT identifier, host, boot, pid_namespace, process, started, ") +
                      (hasSQLiteTableBlobLockOffsets(sqlite) ? "lock_offset" : "NULL") +
                      " FROM kq_peer_stream");
    while (statement.step()) {
      // A listing names a stream ("sid-..."); any other text in the file is
      // no stream of a peer, and the rows it would name are left alone.
      std::string identifier = statement.columnText(0);
      if (identifier.rfind("sid-", 0) != 0) {
        continue;
      }
      PeerServerProcess listed;
      listed.host = statement.columnText(1);
      listed.boot = statement.columnText(2);
      listed.pidNamespace = statement.columnInt64(3);
      listed.process = statement.columnInt64(4);
      listed.started = statement.columnInt64(5);
      listed.lockOffset = statement.columnInt64(6);
      if (self.departed(listed, path)) {
        departed.push_back(std::move(identifier));
      }
    }
  }
  for (const std::string &identifier : departed) {
    deleteUnfrozenRows(sqlite, identifier);
    SQLiteStatement statement(sqlite->db());
    statement.prepare("DELETE FROM kq_peer_stream WHERE identifier=?");
    statement.bindText(1, identifier);
    statement.step();
  }
  return departed.size();
}

void SQLiteTableBlob::verifyBlob(const std::string &name, const BlobId &blobId, const BlobLayout &blobLayout,
                                 const Blob &blob) {
  const BlobId computed(blobLayout, blob);
  if (computed != blobId) {
    throw SQLiteTableBlobErrors::blobIdMismatch(Component, name, blobId, computed);
  }
}

void SQLiteTableBlob::deleteUnfrozenRows(const std::shared_ptr<SQLite> &sqlite,
                                         const std::string &identifier) {
  SQLiteStatement statement(sqlite->db());
  statement.prepareCached(*sqlite, "DELETE from kq_blob WHERE identifier=? AND frozen=0");
  statement.bindText(1, identifier);
  statement.step();
}

} // namespace Tavik
