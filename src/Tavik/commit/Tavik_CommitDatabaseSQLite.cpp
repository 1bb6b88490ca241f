/*
 * Stores commits and their blobs in one SQLite database, handing the row work to the table helpers
 * and adding checks, transactions and bookkeeping around it. Blob content arrives whole, checked
 * against its id first, or in pieces: a stream or zero blob is created, written at offsets, then
 * closed or frozen under its id. Stream and zero-blob changes run through _atomically, which joins
 * a caller's transaction or supplies one. _streams and _servesPeer together decide which
 * unfinished rows this backend may reach. _wrote counts writing calls, and dataVersion shows that
 * count to callers holding cached answers.
 */
#include "Tavik_CommitDatabaseSQLite.h"

#include "Tavik_BlobIdCollector.h"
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

#include <unistd.h>

namespace Tavik {

const std::string CommitDatabaseSQLite::Component = "Tavik.CommitDatabaseSQLite";

// The constructor is public because std::make_shared has to reach it, but Token is private to the
// class, so outside code cannot name one. Its explicit default constructor also stops a caller
// from passing plain braces instead. Instances therefore come from the static factories.
CommitDatabaseSQLite::CommitDatabaseSQLite(Token, std::shared_ptr<SQLite> sqlite,
                                           std::shared_ptr<StreamCodecInstancing> codec)
    : _sqlite(std::move(sqlite)), _codec(std::move(codec)) {}

CommitDatabaseSQLite::~CommitDatabaseSQLite() = default;

bool CommitDatabaseSQLite::isCompatible(const std::filesystem::path &path) {
  if (!std::filesystem::exists(path)) {
    return false;
  }
  // The file header is tested before any connection is opened, so a file of another kind answers
  // false here instead of raising from the open below.
  if (!SQLite::isSQLite3(path)) {
    return false;
  }
  std::shared_ptr<SQLite> sqlite = SQLite::make(path);
  // Opened read-only, so that probing a file cannot change it.
  sqlite->open(true);
  const bool compatible = SQLiteTableCommit::hasTables(sqlite);
  sqlite->close();
  return compatible;
}

// Shared last step of create and createInMemory; it expects a database that is already created and
// still without these tables. The lambda borrows sqlite by reference, which holds only while this
// call runs, so it must not be kept for later.
std::shared_ptr<CommitDatabaseSQLite> CommitDatabaseSQLite::initialize(const std::shared_ptr<SQLite> &sqlite,
                                                                       const std::string &documentation) {
  std::shared_ptr<StreamCodecInstancing> codec = StreamBinaryCodec::Instance();
  std::shared_ptr<Definitions> definitions = Definitions::make();
  SQLiteHelper::initializeFile(sqlite, definitions, documentation, codec, [&sqlite] {
    SQLiteTableBlob::createTable(sqlite);
    SQLiteTableCommit::createTable(sqlite);
  });
  return std::make_shared<CommitDatabaseSQLite>(Token{}, sqlite, codec);
}

std::shared_ptr<CommitDatabaseSQLite> CommitDatabaseSQLite::createInMemory() {
  std::shared_ptr<SQLite> sqlite = SQLite::make("InMemory");
  sqlite->create(true);
  return initialize(sqlite, "In Memory");
}

std::shared_ptr<CommitDatabaseSQLite> CommitDatabaseSQLite::create(const std::filesystem::path &path,
                                                                   const std::string &documentation) {
  // symlink_status does not follow links, so a dangling symbolic link counts as something at the
  // path. A plain exists(path) would follow it, answer false, and let the creation go through the
  // link.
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
  // The tables are looked for before the version is read, so an SQLite file of some other program
  // is reported as having the wrong schema, not as having a wrong version.
  if (!SQLiteTableCommit::hasTables(sqlite)) {
    throw SQLiteTableCommitErrors::sqlTableSchema(Component, name, path);
  }
  SQLiteHelper::checkVersion(sqlite, Component, name);
  // The codec is the one recorded in the file, whereas initialize picks the binary codec for new
  // files. Commit ids are computed with it later, so it has to match the stored data.
  std::shared_ptr<StreamCodecInstancing> codec = SQLiteHelper::streamCodecInstancing(sqlite);
  // The clean-up deletes rows, which a read-only connection cannot do.
  if (!readOnly) {
    SQLiteHelper::dropUnreachableBlobRows(sqlite);
  }
  return std::make_shared<CommitDatabaseSQLite>(Token{}, sqlite, codec);
}

void CommitDatabaseSQLite::close() { _sqlite->close(); }

bool CommitDatabaseSQLite::isClosed() const { return _sqlite->isClosed(); }

void CommitDatabaseSQLite::beginTransaction(DatabaseTransactionMode mode) { _sqlite->beginTransaction(mode); }

// The count goes up before the database is asked, so dataVersion changes even when the commit
// throws.
void CommitDatabaseSQLite::commit() {
  _wrote();
  _sqlite->commit();
}

// A rollback counts as a write too: whatever was read inside the transaction may no longer be
// true, and dataVersion has to differ for a caller that cached it.
void CommitDatabaseSQLite::rollback() {
  _wrote();
  _sqlite->rollback();
}

// Inside a caller's transaction work runs bare: nothing is committed or rolled back here, and the
// deletions of a refusal last only if the caller commits. The result is held in a variable across
// the commit, so work must return a value; lambdas with nothing to say return true. The deduced
// return type means this definition has to stay above its first use.
template <typename Work> auto CommitDatabaseSQLite::_atomically(Work work) {
  if (_sqlite->inTransaction()) {
    return work();
  }
  // Immediate: the busy handler waits for the write lock here, where no
  // read was made yet, and no other connection writes between the rows
  // that work reads and the change they allow.
  _sqlite->beginTransactionWithinCall(DatabaseTransactionMode::Immediate);
  try {
    auto result = work();
    _sqlite->commit();
    return result;
  } catch (const Error &refused) {
    if (refused.domain == SQLiteTableBlobErrors::Domain && _sqlite->inTransaction()) {
      _sqlite->commit(); // keeps the deletion of the refused rows
    } else if (_sqlite->inTransaction()) {
      // The transaction is tested for first because SQLite ends it by itself after some errors,
      // such as a full disk. Rolling back again would raise a second error in place of the one
      // being reported.
      _sqlite->rollback();
    }
    throw;
  } catch (...) {
    if (_sqlite->inTransaction()) {
      _sqlite->rollback();
    }
    throw;
  }
}

// Lends _atomically to closeRows, which can then split a long close into several short
// transactions. When the caller already holds a transaction, the steps all join it and nothing is
// committed between them. The function captures this, so it must not outlive the backend.
std::function<void(const std::function<void()> &)> CommitDatabaseSQLite::_step() {
  return [this](const std::function<void()> &work) {
    _atomically([&] {
      work();
      return true;
    });
  };
}

bool CommitDatabaseSQLite::inTransaction() const { return _sqlite->inTransaction(); }

// With a library version of 3 and 5 counted writes the answer is 3 * 4294967296 + 5 = 12884901893.
// The count is 32 bits wide and wraps to 0 without carrying into the upper half, so a difference
// between two answers means a change, but their order means nothing.
int64_t CommitDatabaseSQLite::dataVersion() const {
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
  // This call needs to begin and end a transaction itself, so it cannot join the caller's. The
  // refusal comes before _wrote, and so leaves dataVersion as it was.
  if (_sqlite->inTransaction()) {
    throw SQLiteErrors::beginInTransaction(Component, name);
  }
  _wrote();
  _sqlite->beginTransactionWithinCall(DatabaseTransactionMode::Exclusive);
  try {
    // Read again inside the exclusive transaction: definitions read earlier could miss an
    // extension made by another connection, and the update below would then overwrite it.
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
    // The row carries a name and not a stream id, so each held id is turned into its row name for
    // the comparison.
    for (const UUId &streamId : _streams) {
      if (row.identifier == SQLiteTableBlob::streamRowName(streamId)) {
        return true;
      }
    }
    return false;
  });
}

// Applies the same rule as the filter in blobRead, and the two must change together, or a size
// would be given for a row that cannot be read. A held stream's row of 4096 bytes answers 4096; a
// missing row and another backend's unfinished row both answer empty, so they look alike.
std::optional<uint64_t> CommitDatabaseSQLite::blobReadLimit(int64_t rowId) const {
  const std::optional<SQLiteTableBlob::RowState> row = SQLiteTableBlob::rowState(_sqlite, rowId);
  if (!row) {
    return std::nullopt;
  }
  bool readable = row->frozen;
  if (!readable && row->stream) {
    for (const UUId &streamId : _streams) {
      readable = readable || row->identifier == SQLiteTableBlob::streamRowName(streamId);
    }
  }
  if (!readable) {
    return std::nullopt;
  }
  return row->length;
}

bool CommitDatabaseSQLite::createBlob(const BlobId &blobId, const BlobLayout &blobLayout, const Blob &blob) {
  _wrote();
  SQLiteTableBlob::verifyBlob("create", blobId, blobLayout, blob);
  return SQLiteTableBlob::create(_sqlite, blobId, blobLayout, blob);
}

// The flag is set before the lock is taken, so the peer limits already apply if locking throws.
// The lock offset becomes part of the identity that blobStreamCreate lists with each stream; a
// stream opened before this call is not listed.
void CommitDatabaseSQLite::servePeer() {
  _servesPeer = true;
  _peerServer = PeerServerProcess::current();
  _peerServer.lockOffset = SQLiteTableBlob::holdPeerServerLock(_sqlite);
}

uint64_t CommitDatabaseSQLite::deleteDepartedPeersStreams() {
  // A look that takes no write lock first: most files list no stream.
  if (!SQLiteTableBlob::hasPeerStreams(_sqlite)) {
    return 0;
  }
  const PeerServerProcess self = PeerServerProcess::current();
  // The look above ran outside this transaction and may be out of date, so which streams go is
  // decided in here.
  return _atomically([&] { return SQLiteTableBlob::dropDepartedPeerStreams(_sqlite, self); });
}

void CommitDatabaseSQLite::deleteOpenBlobStreams() {
  if (_sqlite->isClosed()) {
    return;
  }
  // With a transaction still open, _atomically would join it and commit nothing, so the deletions
  // below would be lost with the connection.
  if (_sqlite->inTransaction()) {
    _sqlite->rollback();
  }
  // The set is emptied before the loop, and the explicit clear is needed because a moved-from set
  // has no specified content. Each stream then gets its own transaction, so a failure on one does
  // not undo the deletion of the others.
  const std::set<UUId> streams = std::move(_streams);
  _streams.clear();
  for (const UUId &streamId : streams) {
    try {
      _atomically([&] {
        SQLiteTableBlob::streamDelete(_sqlite, streamId);
        SQLiteTableBlob::unmarkPeerStream(_sqlite, streamId);
        return true;
      });
    } catch (const std::exception &) {
      // the others go all the same
    }
  }
}

UUId CommitDatabaseSQLite::blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) {
  _wrote();
  const UUId streamId = _atomically([&] {
    const UUId created = SQLiteTableBlob::streamCreate(_sqlite, blobLayout, size);
    // Listed in the same transaction that creates the rows. Were the two apart, a process ending
    // in between would leave a stream that no later server recognises as a peer's.
    if (_servesPeer) {
      SQLiteTableBlob::markPeerStream(_sqlite, created, _peerServer);
    }
    return created;
  });
  // Recorded only after the transaction succeeded, so a failed creation leaves no id behind.
  _streams.insert(streamId);
  return streamId;
}

void CommitDatabaseSQLite::blobStreamWrite(const UUId &streamId, const void *data, uint64_t size,
                                           uint64_t offset) {
  _wrote();
  // A peer reaches only its own streams, and writes them in order; a local
  // caller continues any stream by its id, at any offset.
  const bool own = _streams.count(streamId) != 0;
  // Checked before _atomically, so a refused peer never waits for the write lock.
  if (!own && _servesPeer) {
    throw SQLiteTableBlobErrors::streamNotHeld(SQLiteTableBlob::Component, "streamWrite",
                                               streamId.curlyBracedGuidString());
  }
  _atomically([&] {
    SQLiteTableBlob::streamWrite(_sqlite, streamId, data, size, offset, _servesPeer, own || !_servesPeer);
    return true;
  });
}

// Not wrapped in _atomically as a whole: closeRows receives _step and sets the transaction bounds
// itself. The ownership check stands before the try block, because the handler erases and unlists
// the stream, which must not happen to one that this backend does not hold.
void CommitDatabaseSQLite::blobStreamClose(const UUId &streamId, const BlobId &blobId) {
  static const std::string name = "streamClose";
  _wrote();
  const bool own = _streams.count(streamId) != 0;
  if (!own && _servesPeer) {
    throw SQLiteTableBlobErrors::streamNotHeld(SQLiteTableBlob::Component, name,
                                               streamId.curlyBracedGuidString());
  }
  try {
    SQLiteTableBlob::closeRows(_sqlite, name, SQLiteTableBlob::streamRowName(streamId),
                               "stream " + streamId.curlyBracedGuidString(), blobId, _servesPeer, _step());
  } catch (const Error &refused) {
    // A refused close drops the stream (its rows went with the refusal); one
    // that fails otherwise keeps it open, for the same call to be made again.
    if (refused.domain == SQLiteTableBlobErrors::Domain) {
      _streams.erase(streamId);
      _unmarkPeerStream(streamId);
    }
    throw;
  }
  _streams.erase(streamId);
  _unmarkPeerStream(streamId);
}

// Errors are swallowed because the outcome of the close is already settled. Thrown after a
// success, one would report a finished close as failed; thrown from the handler in
// blobStreamClose, it would replace the refusal being passed on.
void CommitDatabaseSQLite::_unmarkPeerStream(const UUId &streamId) {
  if (!_servesPeer) {
    return;
  }
  try {
    _atomically([&] {
      SQLiteTableBlob::unmarkPeerStream(_sqlite, streamId);
      return true;
    });
  } catch (const std::exception &) {
    // a listed stream without rows: the next server's start drops it
  }
}

// A peer that names a stream it does not hold gets no error here, unlike in write and close;
// nothing happens. A local caller may delete any stream by id, but one it did not open stays on
// the peers' list.
void CommitDatabaseSQLite::blobStreamDelete(const UUId &streamId) {
  _wrote();
  const bool own = _streams.erase(streamId) != 0;
  if (own || !_servesPeer) {
    _atomically([&] {
      SQLiteTableBlob::streamDelete(_sqlite, streamId);
      if (own) {
        SQLiteTableBlob::unmarkPeerStream(_sqlite, streamId);
      }
      return true;
    });
  }
}

bool CommitDatabaseSQLite::createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) {
  _wrote();
  return _atomically([&] { return SQLiteTableBlob::createZero(_sqlite, blobId, blobLayout, size); });
}

void CommitDatabaseSQLite::writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) {
  _wrote();
  _atomically([&] {
    SQLiteTableBlob::write(_sqlite, blobId, data, size, offset, _servesPeer);
    return true;
  });
}

// Uses the same closeRows as a stream close, but the rows are already named by the blob's hex id,
// so identifier and target are the same blob. False means only that the blob is missing; a refusal
// is thrown.
bool CommitDatabaseSQLite::freezeBlob(const BlobId &blobId) {
  _wrote();
  const std::string identifier = blobId.hexString();
  return SQLiteTableBlob::closeRows(_sqlite, "freeze", identifier, "blob " + identifier, blobId, _servesPeer,
                                    _step()) != SQLiteTableBlob::Closed::Missing;
}

void CommitDatabaseSQLite::readBlob(const BlobId &blobId, void *buffer, uint64_t size,
                                    uint64_t offset) const {
  SQLiteTableBlob::read(_sqlite, blobId, buffer, size, offset);
}

// Loads the whole id set of the store once and compares in memory, so the cost follows the size of
// the store even for a short question. Asked for 1, 2 and 3 with 2 and 7 stored, it answers 1 and
// 3.
std::set<BlobId> CommitDatabaseSQLite::unknownBlobIds(const std::set<BlobId> &blobIds) const {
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
  std::set<BlobId> complete;
  // Ids that infos leaves out are dropped without an error, so the answer can be shorter than the
  // request.
  for (const auto &info : SQLiteTableBlob::infos(_sqlite, blobIds))
    complete.insert(info->blobId());
  return SQLiteTableBlob::datas(_sqlite, complete);
}

std::set<BlobId> CommitDatabaseSQLite::createBlobs(const std::vector<std::shared_ptr<BlobData>> &blobDatas) {
  _wrote();
  // The whole list is checked before the transaction begins, so one null or mismatched entry among
  // many stores none of them.
  for (const std::shared_ptr<BlobData> &blobData : blobDatas) {
    if (!blobData) {
      throw ContainerErrors::unexpectedNullValue(Component, "createBlobs");
    }
    SQLiteTableBlob::verifyBlob("create", blobData->blobId(), blobData->blobLayout(), blobData->blob());
  }
  // Deferred takes no lock until a statement needs one. Unlike _atomically, this does not look for
  // a caller's transaction, and SQLite does not nest BEGIN, so the call belongs outside one.
  _sqlite->beginTransactionWithinCall(DatabaseTransactionMode::Deferred);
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
  // The size is checked before the id is computed, so an oversized payload is turned away without
  // the cost of encoding and hashing it.
  _sqlite->checkPayloadSize(SQLiteTableCommit::Component, name, commitData->data().size());
  // The id is derived again from the content with the file's codec. The header's own id is only a
  // claim until both agree, and the error carries the two.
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

// Resets the commits, then deletes blobs that the remaining first commit does not refer to: with
// blobs 1, 2 and 3 stored and only 2 referred to, 1 and 3 go. No blob is deleted when there is no
// first commit, when its data is absent, or when it refers to none. The steps share no transaction
// here, so a caller wanting all or nothing holds one around the call.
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

// Opcodes can be decoded only with the codec and definitions of the file, so both are read afresh,
// which picks up definitions extended since opening. commitData must not be null; resetCommits
// checks that first.
std::set<BlobId> CommitDatabaseSQLite::_blobIds(const std::shared_ptr<CommitData> &commitData) const {
  std::shared_ptr<StreamCodecInstancing> codec = Codec::check(SQLiteHelper::codecName(_sqlite));
  std::shared_ptr<Definitions const> definitions = SQLiteHelper::definitions(_sqlite);
  return BlobIdCollector::collect(ValueOpcodeDecoder::decode(commitData->data(), codec, definitions));
}

// The codec name and the definitions digest go along with the commits because the commit bytes can
// be read only with a matching codec and definitions. These are separate reads, so a caller that
// needs them from one snapshot holds a transaction.
std::shared_ptr<CommitSyncData> CommitDatabaseSQLite::syncData(const std::set<CommitId> &commitIds) const {
  std::string codecName = SQLiteHelper::codecName(_sqlite);
  std::string digest = SQLiteHelper::definitionsHexDigest(_sqlite);
  return CommitSyncData::make(std::move(codecName), std::move(digest),
                              SQLiteTableCommit::commitDatas(_sqlite, commitIds));
}

} // namespace Tavik
