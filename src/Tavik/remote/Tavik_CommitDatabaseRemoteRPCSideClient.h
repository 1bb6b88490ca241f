#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BackendAnswerHelper.h"
#include "Tavik_CommitDatabasing.h"

#include <memory>
#include <string>

namespace Tavik {

class RPCConnection;
class RPCPacket;
class Socket;

// The client end of "RemoteCommitDatabasing": every operation is one call
// packet and one answer on its connection; nothing is cached. An error packet
// is raised again as an equal Error naming the server's process and host.
// Every record answered is checked before it is handed on
// (BackendAnswerHelper): a record missing, not asked for or of an unknown
// kind raises RPCProtocolErrors::invalidAnswer naming the socket.
// Once the socket is closed (by close(), or by a call that failed on the
// wire) every operation but the four transaction calls raises
// CommitDatabasingErrors::isClosed and sends nothing. One thread at a time.
class CommitDatabaseRemoteRPCSideClient : public CommitDatabasing {
  struct Token {
    explicit Token() = default;
  };

public:
  CommitDatabaseRemoteRPCSideClient(Token, std::shared_ptr<RPCConnection> connection);

  static std::shared_ptr<CommitDatabaseRemoteRPCSideClient> make(std::shared_ptr<Socket> socket);

  void close() override;
  bool isClosed() const override;
  void beginTransaction(DatabaseTransactionMode mode) override;
  void commit() override;
  void rollback() override;
  bool inTransaction() const override;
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
  // Fills buffer only when the answer holds exactly size bytes; otherwise
  // raises SQLiteErrors 40 and leaves it untouched.
  void blobRead(int64_t rowId, void *buffer, uint64_t size) const override;
  bool createBlob(const BlobId &blobId, const BlobLayout &blobLayout, const Blob &blob) override;
  UUId blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) override;
  void blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) override;
  void blobStreamClose(const UUId &streamId, const BlobId &blobId) override;
  void blobStreamDelete(const UUId &streamId) override;
  bool createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) override;
  void writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) override;
  bool freezeBlob(const BlobId &blobId) override;
  // As blobRead, with SQLiteBlobErrors 10.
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
  // createCommitData of each commit, in order, the calls sent a few at a
  // time ahead of their answers (one round trip for many); the answers in
  // the same order. The first call that fails raises its error once every
  // answer sent for has been read, the commits that the calls after it added
  // deleted again.
  std::vector<bool> createCommitDatas(const std::vector<std::shared_ptr<CommitData>> &commitDatas);
  std::shared_ptr<CommitData> commitData(const CommitId &commitId) const override;
  std::vector<std::shared_ptr<CommitData>> commitDatas(const std::set<CommitId> &commitIds) const override;
  std::vector<std::shared_ptr<CommitData>> commitDatas() const override;
  void deleteCommit(const CommitId &commitId) override;
  void resetCommits() override;
  std::shared_ptr<CommitSyncData> syncData(const std::set<CommitId> &commitIds) const override;

  // The round trip of one CallPing, in milliseconds with microsecond
  // resolution.
  double ping() const;
  // n megabytes (10^6 bytes) sent, or asked for and received, in one call:
  // n divided by the elapsed tenths of a second.
  double uploadSpeed(uint64_t n) const;
  double downloadSpeed(uint64_t n) const;

  const std::shared_ptr<RPCConnection> &connection() const { return _connection; }

  // The component that its errors name.
  static const std::string Component;

private:
  void _checkOpen() const;
  BackendAnswerHelper::Call _asked(const char *operation) const;
  std::shared_ptr<RPCPacket> _call(const std::shared_ptr<RPCPacket> &packet) const;

  std::shared_ptr<RPCConnection> _connection;
};

} // namespace Tavik
