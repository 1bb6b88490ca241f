#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitDatabasing.h"

#include "Tavik_BlobLayout.h"
#include "Tavik_PeerServerProcess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Tavik {

class SQLite;
class StreamCodecInstancing;

// The local commit backend over one SQLite file (or an in-memory database)
// holding "kq_metadata", "kq_blob" and "kq_commit". Every answer is read
// from the file; in memory it keeps only which streams it opened. It checks
// nothing about the commit graph, but it proves every id it is handed
// against the bytes it names: a blob's id (createBlob, createBlobs,
// freezeBlob, blobStreamClose, from the stored bytes) and a commit's id
// (createCommitData); a mismatch stores nothing.
//
// Outside a caller's transaction, each stream and zero-blob call runs in an
// immediate transaction of its own (the close and the freeze in several, so
// that other writers go on between them), which waits out the busy time-out
// and leaves the rows as they were when it fails. extendDefinitions and
// createBlobs run in a transaction of their own; other statements commit
// on their own.
class CommitDatabaseSQLite : public CommitDatabasing {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitDatabaseSQLite(Token, std::shared_ptr<SQLite> sqlite, std::shared_ptr<StreamCodecInstancing> codec);
  ~CommitDatabaseSQLite() override;

  // Whether the file at path is an SQLite file with the commit tables; a file
  // that cannot be opened raises.
  static bool isCompatible(const std::filesystem::path &path);
  static std::shared_ptr<CommitDatabaseSQLite> createInMemory();
  // Raises DatabaseErrors::fileExists when anything is at path.
  static std::shared_ptr<CommitDatabaseSQLite> create(const std::filesystem::path &path,
                                                      const std::string &documentation);
  static std::shared_ptr<CommitDatabaseSQLite> open(const std::filesystem::path &path, bool readOnly);

  const std::shared_ptr<SQLite> &sqlite() const { return _sqlite; }

  void close() override;
  bool isClosed() const override;
  void beginTransaction(DatabaseTransactionMode mode) override;
  void commit() override;
  void rollback() override;
  bool inTransaction() const override;
  // The library's data version (which ignores this connection's own writes)
  // in the high 32 bits, a count of this backend's writing calls in the low.
  int64_t dataVersion() const override;
  std::filesystem::path path() const override;
  std::string codecName() const override;
  UUId uuid() const override;
  std::string documentation() const override;
  std::shared_ptr<Definitions const> definitions() const override;
  Definitions::ExtendInfo extendDefinitions(const std::shared_ptr<Definitions const> &other) override;
  std::string definitionsHexDigest() const override;
  std::shared_ptr<BlobStatistics> blobStatistics() const override;
  std::set<BlobId> blobIds() const override;
  std::shared_ptr<BlobInfo> blobInfo(const BlobId &blobId) const override;
  std::vector<std::shared_ptr<BlobInfo>> blobInfos(const std::set<BlobId> &blobIds) const override;
  std::optional<Blob> blob(const BlobId &blobId) const override;
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override;
  bool createBlob(const BlobId &blobId, const BlobLayout &blobLayout, const Blob &blob) override;
  UUId blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) override;
  void blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) override;
  void blobStreamClose(const UUId &streamId, const BlobId &blobId) override;
  void blobStreamDelete(const UUId &streamId) override;
  bool createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) override;
  void writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) override;
  bool freezeBlob(const BlobId &blobId) override;
  void readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const override;
  std::set<BlobId> unknownBlobIds(const std::set<BlobId> &blobIds) const override;
  std::vector<std::shared_ptr<BlobData>> blobDatas(const std::set<BlobId> &blobIds) const override;
  std::set<BlobId> createBlobs(const std::vector<std::shared_ptr<BlobData>> &blobDatas) override;
  std::set<CommitId> commitIds() const override;
  std::set<CommitId> headCommitIds() const override;
  std::set<CommitId> childrenCommitIds(const CommitId &commitId) const override;
  std::set<CommitId> nephewCommitIds(const CommitId &commitId) const override;
  std::optional<CommitId> firstCommitId() const override;
  std::optional<CommitId> lastCommitId() const override;
  bool commitExists(const CommitId &commitId) const override;
  std::shared_ptr<CommitHeader> commitHeader(const CommitId &commitId) override;
  bool createCommitData(const std::shared_ptr<CommitData> &commitData) override;
  std::shared_ptr<CommitData> commitData(const CommitId &commitId) const override;
  std::vector<std::shared_ptr<CommitData>> commitDatas(const std::set<CommitId> &commitIds) const override;
  std::vector<std::shared_ptr<CommitData>> commitDatas() const override;
  void deleteCommit(const CommitId &commitId) override;
  void resetCommits() override;
  std::shared_ptr<CommitSyncData> syncData(const std::set<CommitId> &commitIds) const override;
  // The row's own size, for a row that blobRead serves; empty otherwise.
  std::optional<uint64_t> blobReadLimit(int64_t rowId) const override;

  // From now on this backend serves one peer of a server, which the file's
  // other clients need not trust: it reaches only the streams it opened (any
  // other is as one that is not there), it writes streams and zero blobs in
  // order, and it closes or freezes them only when their rows hold every
  // byte ("holds M of N bytes"), counted from the rows. A server calls it on
  // each client's backend before the first request.
  //
  // Its streams are listed as a peer's (SQLiteTableBlob::markPeerStream)
  // under this process (PeerServerProcess), which holds a byte of the file
  // locked from now on (PeerServerLock), so that a server starting on the
  // file after this process has gone, in any PID namespace or on any host
  // that shares the file's locks, deletes their rows; a write or close of a
  // stream it does not hold is refused (streamNotHeld, naming the stream).
  void servePeer();
  // The rows of the streams that peers of servers whose process has gone
  // opened (PeerServerProcess::departed), deleted in one transaction;
  // answers how many streams went. What a server does when it starts.
  uint64_t deleteDepartedPeersStreams();
  // Deletes every stream this backend opened and did not close, after
  // rolling back a transaction left open: what a server does when a client's
  // connection ends.
  void deleteOpenBlobStreams();

private:
  // Runs work in an immediate transaction of its own unless the caller holds
  // one; a refusal that work makes after deleting rows keeps that deletion.
  template <typename Work> auto _atomically(Work work);
  std::function<void(const std::function<void()> &)> _step();

  static std::shared_ptr<CommitDatabaseSQLite> initialize(const std::shared_ptr<SQLite> &sqlite,
                                                          const std::string &documentation);
  // The blob ids that the commit's opcodes refer to.
  std::set<BlobId> _blobIds(const std::shared_ptr<CommitData> &commitData) const;
  void _wrote() { ++_writes; }
  // Drops a closed peer's stream from the list of peers' streams.
  void _unmarkPeerStream(const UUId &streamId);

  std::shared_ptr<SQLite> _sqlite;
  std::shared_ptr<StreamCodecInstancing> _codec;
  uint32_t _writes = 0;
  bool _servesPeer = false;
  PeerServerProcess _peerServer;
  // The streams this backend opened and did not close or delete.
  std::set<UUId> _streams;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
