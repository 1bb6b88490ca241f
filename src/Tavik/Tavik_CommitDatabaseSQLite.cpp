/*
 * Stores commits, blobs and definitions in one SQLite file by passing calls to the table and
 * metadata helpers, and adds checks and transactions around them. Blobs that arrive in pieces are
 * the stateful part: _fillings holds the bytes written so far for open streams and unfrozen zero
 * blobs, and for streams a running digest that saves reading the rows back at close. That memory
 * must follow the rows, so beginTransaction keeps a copy and a rollback brings it back. Methods
 * that write pieces first call _noticeRollback, in case SQLite ended the transaction itself. After
 * servePeer, streams this object did not open are out of reach.
 */
#include "Tavik_CommitDatabaseSQLite.h"

#include "Tavik_BlobIdCollector.h"
#include "Tavik_BlobStream.h"
#include "Tavik_Codec.h"
#include "Tavik_Commit.h"
#include "Tavik_CommitErrors.h"
#include "Tavik_ContainerErrors.h"
#include "Tavik_DatabaseErrors.h"
#include "Tavik_SQLite.h"
#include "Tavik_SQLiteErrors.h"
#include "Tavik_SQLiteHelper.h"
#include "Tavik_SQLiteTableBlob.h"
#include "Tavik_SQLiteTableBlobErrors.h"
#include "Tavik_SQLiteTableCommit.h"
#include "Tavik_SQLiteTableCommitErrors.h"
#include "Tavik_SQLiteTableMetadata.h"
#include "Tavik_StreamBinaryCodec.h"
#include "Tavik_ValueOpcodeDecoder.h"

namespace Tavik {

const std::string CommitDatabaseSQLite::Component = "Tavik.CommitDatabaseSQLite";

CommitDatabaseSQLite::CommitDatabaseSQLite(Token, std::shared_ptr<SQLite> sqlite,
                                           std::shared_ptr<StreamCodecInstancing> codec)
    : _sqlite(std::move(sqlite)), _codec(std::move(codec)) {}

CommitDatabaseSQLite::~CommitDatabaseSQLite() = default;

bool CommitDatabaseSQLite::isCompatible(const std::filesystem::path &path) {
  if (!std::filesystem::exists(path)) {
    return false;
  }
  if (!SQLite::isSQLite3(path)) {
    return false;
  }
  std::shared_ptr<SQLite> sqlite = SQLite::make(path);
  // Read-only, since the answer only needs a look at the tables.
  sqlite->open(true);
  const bool compatible = SQLiteTableCommit::hasTables(sqlite);
  sqlite->close();
  return compatible;
}

std::shared_ptr<CommitDatabaseSQLite> CommitDatabaseSQLite::initialize(const std::shared_ptr<SQLite> &sqlite,
                                                                       const std::string &documentation) {
  std::shared_ptr<StreamCodecInstancing> codec = StreamBinaryCodec::Instance();
  std::shared_ptr<Definitions> definitions = Definitions::make();
  // Tables and metadata appear in one exclusive transaction, so another connection sees none of
  // them or all of them.
  sqlite->beginTransaction(DatabaseTransactionMode::Exclusive);
  SQLiteTableMetadata::createTable(sqlite);
  SQLiteTableBlob::createTable(sqlite);
  SQLiteTableCommit::createTable(sqlite);
  SQLiteHelper::createMetadata(sqlite, definitions, documentation, codec);
  sqlite->commit();
  return std::make_shared<CommitDatabaseSQLite>(Token{}, sqlite, codec);
}

std::shared_ptr<CommitDatabaseSQLite> CommitDatabaseSQLite::createInMemory() {
  std::shared_ptr<SQLite> sqlite = SQLite::make("InMemory");
  sqlite->create(true);
  return initialize(sqlite, "In Memory");
}

std::shared_ptr<CommitDatabaseSQLite> CommitDatabaseSQLite::create(const std::filesystem::path &path,
                                                                   const std::string &documentation) {
  // symlink_status looks at the link itself: a link whose target is missing counts as existing
  // here, where exists(path) would follow it and answer false.
  if (std::filesystem::exists(std::filesystem::symlink_status(path))) {
    throw DatabaseErrors::fileExists(Component, "create", path);
  }
  return initialize(SQLiteHelper::create(Component, path), documentation);
}

std::shared_ptr<CommitDatabaseSQLite> CommitDatabaseSQLite::open(const std::filesystem::path &path,
                                                                 bool readOnly) {
  static const std::string name = "open";
  if (!std::filesystem::exists(path)) {
    throw DatabaseErrors::noSuchFile(Component, name, path);
  }
  std::shared_ptr<SQLite> sqlite = SQLite::make(path);
  sqlite->open(readOnly);
  // The tables are checked before version and codec are read, so some other SQLite file is refused
  // with a schema error that names the path. The codec then comes from the file, not from the
  // default that initialize uses.
  if (!SQLiteTableCommit::hasTables(sqlite)) {
    throw SQLiteTableCommitErrors::sqlTableSchema(Component, name, path);
  }
  SQLiteHelper::checkVersion(sqlite, Component, name);
  std::shared_ptr<StreamCodecInstancing> codec = SQLiteHelper::streamCodecInstancing(sqlite);
  return std::make_shared<CommitDatabaseSQLite>(Token{}, sqlite, codec);
}

void CommitDatabaseSQLite::close() { _sqlite->close(); }

bool CommitDatabaseSQLite::isClosed() const { return _sqlite->isClosed(); }

// _noticeRollback runs first, so that a snapshot left from a transaction SQLite has ended is put
// back before a new one replaces it. The new snapshot is taken only once the begin has succeeded:
// a begin refused inside an open transaction leaves the outer snapshot in place.
void CommitDatabaseSQLite::beginTransaction(DatabaseTransactionMode mode) {
  _noticeRollback();
  _sqlite->beginTransaction(mode);
  _fillingsAtBegin = _fillings;
}

// A commit that fails with the transaction still open, as when another connection holds a lock,
// keeps the snapshot, so the caller can commit again or roll back. If the failure ended the
// transaction, _noticeRollback sets the counts back to match the rows.
void CommitDatabaseSQLite::commit() {
  _wrote();
  _noticeRollback();
  try {
    _sqlite->commit();
  } catch (...) {
    _noticeRollback();
    throw;
  }
  _fillingsAtBegin.reset();
}

void CommitDatabaseSQLite::rollback() {
  _wrote();
  try {
    _sqlite->rollback();
  } catch (...) {
    _noticeRollback();
    throw;
  }
  _restoreFillings();
}

// SQLite can roll back by itself, for instance on a full disk or an I/O error. A snapshot still
// held while no transaction is open is the sign of it.
void CommitDatabaseSQLite::_noticeRollback() {
  if (_fillingsAtBegin && !_sqlite->isClosed() && !_sqlite->inTransaction()) {
    _restoreFillings();
  }
}

// Streams opened since the begin leave the map, and streams closed or deleted since come back, as
// their rows do. The snapshot shares the digest objects, so a digest may have taken in bytes after
// it was made. With 100 bytes written at the begin and 150 now, the shared digest covers 150; it
// is dropped, and blobStreamClose proves the id from the rows.
void CommitDatabaseSQLite::_restoreFillings() {
  if (!_fillingsAtBegin) {
    return;
  }
  Fillings restored = std::move(*_fillingsAtBegin);
  _fillingsAtBegin.reset();
  // A digest is kept only where nothing was written since: appending moves
  // written, so the same object at the same count holds the same bytes.
  for (auto &[streamId, filling] : restored.streams) {
    auto now = _fillings.streams.find(streamId);
    if (now == _fillings.streams.end() || now->second.digest != filling.digest ||
        now->second.written != filling.written) {
      filling.digest.reset();
    }
  }
  _fillings = std::move(restored);
}

// Runs work inside the caller's transaction if one is open, leaving its end to the caller, and
// otherwise in one of its own. work must return a value, because the result is held across the
// commit; hence the callers that end with return true. An Error of the blob table's domain
// commits, while other failures undo everything.
template <typename Work> auto CommitDatabaseSQLite::_atomically(Work work) {
  if (_sqlite->inTransaction()) {
    return work();
  }
  // Immediate: no other connection writes between the read back and the
  // change it allows, while readers go on.
  _sqlite->beginTransaction(DatabaseTransactionMode::Immediate);
  try {
    auto result = work();
    _sqlite->commit();
    return result;
  } catch (const Error &refused) {
    if (refused.domain == SQLiteTableBlobErrors::Domain && _sqlite->inTransaction()) {
      _sqlite->commit(); // keeps the deletion of the refused rows
    } else if (_sqlite->inTransaction()) {
      _sqlite->rollback();
    }
    throw;
  } catch (...) {
    // A failed statement may already have ended the transaction. SQLite reports a rollback without
    // one as an error, which could take the place of the error being passed on.
    if (_sqlite->inTransaction()) {
      _sqlite->rollback();
    }
    throw;
  }
}

bool CommitDatabaseSQLite::inTransaction() const { return _sqlite->inTransaction(); }

int64_t CommitDatabaseSQLite::dataVersion() const {
  // The cast to 32 unsigned bits keeps a negative counter from spreading its sign over the upper
  // half. A library value of 3 with _writes at 5 gives (3 << 32) | 5 = 12884901893.
  const uint64_t library = static_cast<uint32_t>(_sqlite->getDataVersion());
  return static_cast<int64_t>((library << 32) | _writes);
}

std::filesystem::path CommitDatabaseSQLite::path() const { return _sqlite->path(); }

std::string CommitDatabaseSQLite::codecName() const { return SQLiteHelper::codecName(_sqlite); }

UUId CommitDatabaseSQLite::uuid() const { return SQLiteHelper::uuid(_sqlite); }

std::string CommitDatabaseSQLite::documentation() const { return SQLiteHelper::documentation(_sqlite); }

std::shared_ptr<Definitions const> CommitDatabaseSQLite::definitions() const {
  return SQLiteHelper::definitions(_sqlite);
}

Definitions::ExtendInfo
CommitDatabaseSQLite::extendDefinitions(const std::shared_ptr<Definitions const> &other) {
  static const std::string name = "extendDefinitions";
  // The work below needs an exclusive transaction of its own and SQLite does not nest them, so an
  // open one is refused before anything changes.
  if (_sqlite->inTransaction()) {
    throw SQLiteErrors::beginInTransaction(Component, name);
  }
  _wrote();
  _sqlite->beginTransaction(DatabaseTransactionMode::Exclusive);
  try {
    // Read under the lock, so definitions another connection stored just before are extended and
    // not overwritten.
    std::shared_ptr<Definitions> stored = SQLiteHelper::definitions(_sqlite);
    Definitions::ExtendInfo info = stored->extend(other);
    SQLiteHelper::updateDefinitions(_sqlite, _codec, stored);
    _sqlite->commit();
    return info;
  } catch (...) {
    if (_sqlite->inTransaction()) {
      _sqlite->rollback();
    }
    throw;
  }
}

std::string CommitDatabaseSQLite::definitionsHexDigest() const {
  return SQLiteHelper::definitionsHexDigest(_sqlite);
}

std::shared_ptr<BlobStatistics> CommitDatabaseSQLite::blobStatistics() const {
  return SQLiteTableBlob::statistics(_sqlite);
}

std::set<BlobId> CommitDatabaseSQLite::blobIds() const { return SQLiteTableBlob::ids(_sqlite); }

std::shared_ptr<BlobInfo> CommitDatabaseSQLite::blobInfo(const BlobId &blobId) const {
  return SQLiteTableBlob::info(_sqlite, blobId);
}

std::vector<std::shared_ptr<BlobInfo>>
CommitDatabaseSQLite::blobInfos(const std::set<BlobId> &blobIds) const {
  return SQLiteTableBlob::infos(_sqlite, blobIds);
}

std::optional<Blob> CommitDatabaseSQLite::blob(const BlobId &blobId) const {
  return SQLiteTableBlob::get(_sqlite, blobId);
}

void CommitDatabaseSQLite::blobRead(int64_t rowId, void *buffer, uint64_t size) const {
  // Frozen rows, and the rows of this backend's own open streams: any other
  // row is answered as one that is not there, before its size is compared.
  SQLiteTableBlob::blobRead(_sqlite, rowId, buffer, size, [this](const SQLiteTableBlob::RowState &row) {
    if (row.frozen) {
      return true;
    }
    if (!row.stream) {
      return false;
    }
    for (const auto &entry : _fillings.streams) {
      if (row.identifier == SQLiteTableBlob::streamRowName(entry.first)) {
        return true;
      }
    }
    return false;
  });
}

// Answers the length of a row that blobRead would agree to read, and nullopt for the rest. Both
// apply the same rule, frozen or belonging to a stream in _fillings, and must change together.
std::optional<uint64_t> CommitDatabaseSQLite::blobReadLimit(int64_t rowId) const {
  const std::optional<SQLiteTableBlob::RowState> row = SQLiteTableBlob::rowState(_sqlite, rowId);
  if (!row) {
    return std::nullopt;
  }
  bool readable = row->frozen;
  if (!readable && row->stream) {
    for (const auto &entry : _fillings.streams) {
      readable = readable || row->identifier == SQLiteTableBlob::streamRowName(entry.first);
    }
  }
  if (!readable) {
    return std::nullopt;
  }
  return row->length;
}

bool CommitDatabaseSQLite::createBlob(const BlobId &blobId, const BlobLayout &blobLayout, const Blob &blob) {
  _wrote();
  // Runs before the insert, so a blob refused here reaches no row.
  SQLiteTableBlob::verifyBlob("create", blobId, blobLayout, blob);
  return SQLiteTableBlob::create(_sqlite, blobId, blobLayout, blob);
}

// From here on, closing or deleting a stream without an entry in _fillings does nothing. An
// unfrozen zero blob without an entry starts at a count of 0, so the peer has to write it from the
// first byte before freezeBlob accepts it.
void CommitDatabaseSQLite::servePeer() { _servesPeer = true; }

void CommitDatabaseSQLite::deleteOpenBlobStreams() {
  if (_sqlite->isClosed()) {
    return;
  }
  // The rollback comes before the map is taken: it drops the entries of streams created in the
  // transaction and brings back those closed in it, whose rows exist again and must be deleted
  // too.
  if (_sqlite->inTransaction()) {
    _sqlite->rollback();
  }
  _noticeRollback();
  std::map<UUId, Filling> streams = std::move(_fillings.streams);
  // A moved-from map has unspecified contents, so it is emptied explicitly.
  _fillings.streams.clear();
  for (const auto &entry : streams) {
    try {
      SQLiteTableBlob::streamDelete(_sqlite, entry.first);
    } catch (const std::exception &) {
      // the others go all the same
    }
  }
}

// Call it only after the table took the piece. With 100 bytes written, 50 bytes at offset 100
// extend the digest and the count to 150. Instead, 20 bytes at offset 40 drop the digest and leave
// the count at max(100, 60) = 100. An empty piece at an earlier offset changes nothing.
void CommitDatabaseSQLite::_recordWrite(Filling &filling, const void *data, uint64_t size, uint64_t offset) {
  if (offset == filling.written) {
    if (filling.digest) {
      filling.digest->append(static_cast<const uint8_t *>(data), size);
    }
    filling.written += size;
  } else if (size > 0) {
    // A piece written again: the running id no longer tells the rows' bytes.
    filling.digest.reset();
    filling.written = std::max(filling.written, offset + size);
  }
}

UUId CommitDatabaseSQLite::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  _wrote();
  _noticeRollback();
  // One transaction for all its rows, not one for each.
  const UUId streamId = _atomically([&] { return SQLiteTableBlob::streamCreate(_sqlite, blobLayout, size); });
  // The entry is made after the rows, so a failed creation leaves none. Inside a caller's
  // transaction the snapshot lacks it, so a rollback removes it along with the rows.
  _fillings.streams.insert_or_assign(
      streamId, Filling{blobLayout, size, 0, BlobStream::make(streamId, blobLayout, size)});
  return streamId;
}

void CommitDatabaseSQLite::blobStreamWrite(const UUId &streamId, const void *data, uint64_t size,
                                           uint64_t offset) {
  _wrote();
  _noticeRollback();
  auto found = _fillings.streams.find(streamId);
  if (found == _fillings.streams.end()) {
    // Another connection's stream, or one an earlier session left: a peer
    // does not reach it; a local caller continues it as its rows tell.
    SQLiteTableBlob::streamWrite(_sqlite, streamId, data, size, offset, std::nullopt, !_servesPeer);
    return;
  }
  Filling &filling = found->second;
  // What the table refuses (a gap, a range past the end) changes nothing; a
  // failure past those checks may have written part of the piece.
  const bool checked = offset <= filling.written && size <= filling.size && offset <= filling.size - size;
  try {
    SQLiteTableBlob::streamWrite(_sqlite, streamId, data, size, offset, filling.written);
  } catch (...) {
    // With size 100 and written 60, 40 bytes at offset 60 pass, 1 byte at 61 is a gap, and 50
    // bytes at 60 run past the end. Comparing size with filling.size first keeps the subtraction
    // from wrapping around.
    if (checked) {
      filling.digest.reset();
    }
    // This may replace the whole map, so filling must not be used after it.
    _noticeRollback();
    throw;
  }
  _recordWrite(filling, data, size, offset);
}

// The id is proved in one of two ways: by the running digest, if the pieces came in order through
// this object, or else by reading the rows back. The second way verifies and closes in one
// transaction, so the rows cannot change in between.
void CommitDatabaseSQLite::blobStreamClose(const UUId &streamId, const BlobId &blobId) {
  static const std::string name = "streamClose";
  _wrote();
  _noticeRollback();
  const std::string rowName = SQLiteTableBlob::streamRowName(streamId);
  const std::string what = "stream " + streamId.curlyBracedGuidString();
  auto found = _fillings.streams.find(streamId);
  if (found == _fillings.streams.end()) {
    if (_servesPeer) {
      return; // as a stream without rows
    }
    _atomically([&] {
      SQLiteTableBlob::verifyRows(_sqlite, name, rowName, what, blobId);
      SQLiteTableBlob::streamClose(_sqlite, streamId, blobId);
      return true;
    });
    return;
  }
  Filling &filling = found->second;
  // A refused close drops the stream; one that fails otherwise keeps it open
  // (and proves its id from its rows next time).
  try {
    if (filling.written < filling.size) {
      throw SQLiteTableBlobErrors::incomplete(SQLiteTableBlob::Component, name, what, filling.written,
                                              filling.size);
    }
    if (filling.digest) {
      // Taken out of the filling before it is closed, because a closed digest cannot serve a
      // second attempt. If streamClose then fails, the next call finds no digest and reads the
      // rows.
      std::shared_ptr<BlobStream> digest = std::move(filling.digest);
      digest->close();
      const BlobId computed = digest->blobId();
      if (computed != blobId) {
        throw SQLiteTableBlobErrors::blobIdMismatch(SQLiteTableBlob::Component, name, blobId, computed);
      }
      SQLiteTableBlob::streamClose(_sqlite, streamId, blobId);
    } else {
      _atomically([&] {
        SQLiteTableBlob::verifyRows(_sqlite, name, rowName, what, blobId);
        SQLiteTableBlob::streamClose(_sqlite, streamId, blobId);
        return true;
      });
    }
  } catch (const Error &refused) {
    if (refused.domain == SQLiteTableBlobErrors::Domain) {
      // This ends the life of filling; nothing below may use it.
      _fillings.streams.erase(streamId);
      SQLiteTableBlob::streamDelete(_sqlite, streamId);
    }
    _noticeRollback();
    throw;
  }
  _fillings.streams.erase(streamId);
}

void CommitDatabaseSQLite::blobStreamDelete(const UUId &streamId) {
  _wrote();
  _noticeRollback();
  // erase tells whether the stream was opened here. A peer's request for some other stream touches
  // no rows, while a local caller can remove what an earlier session left.
  const bool own = _fillings.streams.erase(streamId) != 0;
  if (own || !_servesPeer) {
    SQLiteTableBlob::streamDelete(_sqlite, streamId);
  }
}

bool CommitDatabaseSQLite::createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) {
  _wrote();
  _noticeRollback();
  const bool added =
      _atomically([&] { return SQLiteTableBlob::createZero(_sqlite, blobId, blobLayout, size); });
  // A zero blob left unfrozen by an earlier copy is written again from its
  // first byte, as a new one is.
  if (auto unfrozen = SQLiteTableBlob::unfrozen(_sqlite, blobId)) {
    // Zero blobs carry no digest, so freezeBlob proves the id from the rows. Assigning over an
    // existing entry sets its count back to 0.
    _fillings.zeroBlobs.insert_or_assign(blobId, Filling{unfrozen->layout, unfrozen->size, 0, nullptr});
  }
  return added;
}

// The pointer leads into _fillings.zeroBlobs and holds until the entry is erased or
// _noticeRollback replaces the map, so callers run _noticeRollback before asking for it. Null
// means that no count is known, either for a local caller or because no unfrozen blob has this id.
CommitDatabaseSQLite::Filling *CommitDatabaseSQLite::_zeroBlobFilling(const BlobId &blobId) {
  auto found = _fillings.zeroBlobs.find(blobId);
  if (found != _fillings.zeroBlobs.end()) {
    return &found->second;
  }
  if (!_servesPeer) {
    return nullptr; // a local caller goes on as the rows tell
  }
  auto unfrozen = SQLiteTableBlob::unfrozen(_sqlite, blobId);
  if (!unfrozen) {
    return nullptr;
  }
  return &_fillings.zeroBlobs.insert_or_assign(blobId, Filling{unfrozen->layout, unfrozen->size, 0, nullptr})
              .first->second;
}

void CommitDatabaseSQLite::writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) {
  _wrote();
  _noticeRollback();
  Filling *filling = _zeroBlobFilling(blobId);
  if (!filling) {
    SQLiteTableBlob::write(_sqlite, blobId, data, size, offset);
    return;
  }
  try {
    // Passing the count lets the table judge the offset by what was written through this object,
    // not by the rows alone.
    SQLiteTableBlob::write(_sqlite, blobId, data, size, offset, filling->written);
  } catch (...) {
    _noticeRollback();
    throw;
  }
  _recordWrite(*filling, data, size, offset);
}

bool CommitDatabaseSQLite::freezeBlob(const BlobId &blobId) {
  static const std::string name = "freeze";
  _wrote();
  _noticeRollback();
  const std::string identifier = blobId.hexString();
  const std::string what = "blob " + identifier;
  const Filling *filling = _zeroBlobFilling(blobId);
  std::optional<Filling> known;
  if (filling) {
    // Copied because the erase below invalidates the pointer. The entry goes whatever the outcome,
    // so a later attempt starts without this count.
    known = *filling;
    _fillings.zeroBlobs.erase(blobId);
  }
  if (known && known->written < known->size) {
    // Refused, and its rows go: what a copy that failed leaves is dropped so.
    SQLiteTableBlob::deleteRows(_sqlite, identifier);
    throw SQLiteTableBlobErrors::incomplete(SQLiteTableBlob::Component, name, what, known->written,
                                            known->size);
  }
  if (!known && SQLiteTableBlob::info(_sqlite, blobId)) {
    return true; // frozen already, and proved when it was
  }
  // Verifying and freezing share one transaction, so the bytes that were proved are the bytes that
  // are frozen.
  return _atomically([&] {
    SQLiteTableBlob::verifyRows(_sqlite, name, identifier, what, blobId);
    return SQLiteTableBlob::freeze(_sqlite, blobId);
  });
}

void CommitDatabaseSQLite::readBlob(const BlobId &blobId, void *buffer, uint64_t size,
                                    uint64_t offset) const {
  SQLiteTableBlob::read(_sqlite, blobId, buffer, size, offset);
}

std::set<BlobId> CommitDatabaseSQLite::unknownBlobIds(const std::set<BlobId> &blobIds) const {
  // The stored ids are read once and compared in memory, instead of running a query for every id
  // asked about.
  const std::set<BlobId> stored = SQLiteTableBlob::ids(_sqlite);
  std::set<BlobId> unknown;
  for (const BlobId &blobId : blobIds) {
    if (stored.count(blobId) == 0) {
      unknown.insert(blobId);
    }
  }
  return unknown;
}

std::vector<std::shared_ptr<BlobData>>
CommitDatabaseSQLite::blobDatas(const std::set<BlobId> &blobIds) const {
  // Only complete blobs: one still being written is not sent to a peer. A
  // closed store is refused as datas refuses it.
  _sqlite->checkOpened(SQLiteTableBlob::Component, "datas");
  // Ids for which infos answers nothing are left out without an error, so the result can be
  // shorter than the request.
  std::set<BlobId> complete;
  for (const auto &info : SQLiteTableBlob::infos(_sqlite, blobIds))
    complete.insert(info->blobId());
  return SQLiteTableBlob::datas(_sqlite, complete);
}

std::set<BlobId> CommitDatabaseSQLite::createBlobs(const std::vector<std::shared_ptr<BlobData>> &blobDatas) {
  _wrote();
  // The whole list is checked before the transaction begins, so one bad entry means that none is
  // stored.
  for (const std::shared_ptr<BlobData> &blobData : blobDatas) {
    if (!blobData) {
      throw ContainerErrors::unexpectedNullValue(Component, "createBlobs");
    }
    SQLiteTableBlob::verifyBlob("create", blobData->blobId(), blobData->blobLayout(), blobData->blob());
  }
  // Begun outside the try block: if the caller already has a transaction and this begin is
  // refused, the caller's is not rolled back.
  _sqlite->beginTransaction(DatabaseTransactionMode::Deferred);
  try {
    std::set<BlobId> added = SQLiteTableBlob::create(_sqlite, blobDatas);
    _sqlite->commit();
    return added;
  } catch (...) {
    if (_sqlite->inTransaction()) {
      _sqlite->rollback();
    }
    throw;
  }
}

std::set<CommitId> CommitDatabaseSQLite::commitIds() const { return SQLiteTableCommit::commitIds(_sqlite); }

std::set<CommitId> CommitDatabaseSQLite::headCommitIds() const {
  return SQLiteTableCommit::headCommitIds(_sqlite);
}

std::set<CommitId> CommitDatabaseSQLite::childrenCommitIds(const CommitId &commitId) const {
  return SQLiteTableCommit::childrenCommitIds(_sqlite, commitId);
}

std::set<CommitId> CommitDatabaseSQLite::nephewCommitIds(const CommitId &commitId) const {
  return SQLiteTableCommit::nephewCommitIds(_sqlite, commitId);
}

std::optional<CommitId> CommitDatabaseSQLite::firstCommitId() const {
  return SQLiteTableCommit::firstCommitId(_sqlite);
}

std::optional<CommitId> CommitDatabaseSQLite::lastCommitId() const {
  return SQLiteTableCommit::lastCommitId(_sqlite);
}

bool CommitDatabaseSQLite::commitExists(const CommitId &commitId) const {
  return SQLiteTableCommit::commitExists(_sqlite, commitId);
}

std::shared_ptr<CommitHeader> CommitDatabaseSQLite::commitHeader(const CommitId &commitId) {
  return SQLiteTableCommit::commitHeader(_sqlite, commitId);
}

bool CommitDatabaseSQLite::createCommitData(const std::shared_ptr<CommitData> &commitData) {
  static const std::string name = "createCommitData";
  if (!commitData || !commitData->header()) {
    throw ContainerErrors::unexpectedNullValue(Component, name);
  }
  _wrote();
  // The size is checked first, so an oversized payload is refused before the cost of computing its
  // id.
  _sqlite->checkPayloadSize(SQLiteTableCommit::Component, name, commitData->data().size());
  // The id is computed again from the content and compared with the one in the header, so a commit
  // cannot be stored under an id that its data does not give.
  const CommitId computed = Commit::commitId(commitData, _codec);
  if (computed != commitData->header()->commitId()) {
    throw CommitErrors::corruptedCommitData(Component, computed, commitData->header()->commitId());
  }
  return SQLiteTableCommit::createCommitData(_sqlite, commitData);
}

std::shared_ptr<CommitData> CommitDatabaseSQLite::commitData(const CommitId &commitId) const {
  return SQLiteTableCommit::commitData(_sqlite, commitId);
}

std::vector<std::shared_ptr<CommitData>>
CommitDatabaseSQLite::commitDatas(const std::set<CommitId> &commitIds) const {
  return SQLiteTableCommit::commitDatas(_sqlite, commitIds);
}

std::vector<std::shared_ptr<CommitData>> CommitDatabaseSQLite::commitDatas() const {
  return SQLiteTableCommit::commitDatas(_sqlite);
}

void CommitDatabaseSQLite::deleteCommit(const CommitId &commitId) {
  _wrote();
  SQLiteTableCommit::deleteCommit(_sqlite, commitId);
}

// Commits are reset first, because the commit that firstCommitId finds afterwards decides which
// blobs are still referenced.
void CommitDatabaseSQLite::resetCommits() {
  _wrote();
  SQLiteTableCommit::resetCommits(_sqlite);
  std::optional<CommitId> first = SQLiteTableCommit::firstCommitId(_sqlite);
  if (!first) {
    return;
  }
  std::shared_ptr<CommitData> data = SQLiteTableCommit::commitData(_sqlite, *first);
  if (!data) {
    return;
  }
  const std::set<BlobId> referenced = _blobIds(data);
  if (referenced.empty()) {
    return;
  }
  for (const BlobId &blobId : SQLiteTableBlob::ids(_sqlite)) {
    if (referenced.count(blobId) == 0) {
      SQLiteTableBlob::del(_sqlite, blobId);
    }
  }
}

// Blob ids sit inside the encoded program, so it has to be decoded, with the codec and the
// definitions stored in this database.
std::set<BlobId> CommitDatabaseSQLite::_blobIds(const std::shared_ptr<CommitData> &commitData) const {
  std::shared_ptr<StreamCodecInstancing> codec = Codec::check(SQLiteHelper::codecName(_sqlite));
  std::shared_ptr<Definitions const> definitions = SQLiteHelper::definitions(_sqlite);
  return BlobIdCollector::collect(ValueOpcodeDecoder::decode(commitData->data(), codec, definitions));
}

// Codec name and definitions digest travel with the commits, whose data can be decoded only with a
// matching codec and definitions.
std::shared_ptr<CommitSyncData> CommitDatabaseSQLite::syncData(const std::set<CommitId> &commitIds) const {
  std::string codecName = SQLiteHelper::codecName(_sqlite);
  std::string digest = SQLiteHelper::definitionsHexDigest(_sqlite);
  return CommitSyncData::make(std::move(codecName), std::move(digest),
                              SQLiteTableCommit::commitDatas(_sqlite, commitIds));
}

} // namespace Tavik
