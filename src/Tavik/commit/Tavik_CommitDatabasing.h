#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
#include "Tavik_CommitId.h"
#include "Tavik_CommitRecords.h"
#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_Definitions.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tavik {

// The backend of a commit database: it stores and answers, and the facade
// adds every rule of the commit graph on top. Local (SQLite) or remote; the
// synchroniser and the server talk to backends only through this interface.
// One thread at a time. Ids that arrive from outside (blobs, commits) are
// proved against their bytes before anything is stored.
class CommitDatabasing {
public:
  virtual ~CommitDatabasing() = default;

  virtual void close() = 0;
  virtual bool isClosed() const = 0;
  virtual void beginTransaction(DatabaseTransactionMode mode) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool inTransaction() const = 0;
  // Changes whenever the stored data may have changed, through this backend or
  // any other connection.
  virtual int64_t dataVersion() const = 0;
  virtual std::filesystem::path path() const = 0;
  virtual std::string codecName() const = 0;
  virtual UUId uuid() const = 0;
  virtual std::string documentation() const = 0;
  virtual std::shared_ptr<Definitions const> definitions() const = 0;
  virtual Definitions::ExtendInfo extendDefinitions(const std::shared_ptr<Definitions const> &other) = 0;
  virtual std::string definitionsHexDigest() const = 0;
  virtual std::shared_ptr<BlobStatistics> blobStatistics() const = 0;
  virtual std::set<BlobId> blobIds() const = 0;
  virtual std::shared_ptr<BlobInfo> blobInfo(const BlobId &blobId) const = 0;
  virtual std::vector<std::shared_ptr<BlobInfo>> blobInfos(const std::set<BlobId> &blobIds) const = 0;
  virtual std::optional<Blob> blob(const BlobId &blobId) const = 0;
  virtual void blobRead(int64_t rowId, void *buffer, uint64_t size) const = 0;
  virtual bool createBlob(const BlobId &blobId, const BlobLayout &blobLayout, const Blob &blob) = 0;
  virtual UUId blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) = 0;
  virtual void blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) = 0;
  virtual void blobStreamClose(const UUId &streamId, const BlobId &blobId) = 0;
  virtual void blobStreamDelete(const UUId &streamId) = 0;
  virtual bool createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) = 0;
  virtual void writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) = 0;
  virtual bool freezeBlob(const BlobId &blobId) = 0;
  virtual void readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const = 0;
  virtual std::set<BlobId> unknownBlobIds(const std::set<BlobId> &blobIds) const = 0;
  virtual std::vector<std::shared_ptr<BlobData>> blobDatas(const std::set<BlobId> &blobIds) const = 0;
  virtual std::set<BlobId> createBlobs(const std::vector<std::shared_ptr<BlobData>> &blobDatas) = 0;
  virtual std::set<CommitId> commitIds() const = 0;
  virtual std::set<CommitId> headCommitIds() const = 0;
  virtual std::set<CommitId> childrenCommitIds(const CommitId &commitId) const = 0;
  virtual std::set<CommitId> nephewCommitIds(const CommitId &commitId) const = 0;
  virtual std::optional<CommitId> firstCommitId() const = 0;
  virtual std::optional<CommitId> lastCommitId() const = 0;
  virtual bool commitExists(const CommitId &commitId) const = 0;
  virtual std::shared_ptr<CommitHeader> commitHeader(const CommitId &commitId) = 0;
  virtual bool createCommitData(const std::shared_ptr<CommitData> &commitData) = 0;
  virtual std::shared_ptr<CommitData> commitData(const CommitId &commitId) const = 0;
  virtual std::vector<std::shared_ptr<CommitData>> commitDatas(const std::set<CommitId> &commitIds) const = 0;
  virtual std::vector<std::shared_ptr<CommitData>> commitDatas() const = 0;
  virtual void deleteCommit(const CommitId &commitId) = 0;
  virtual void resetCommits() = 0;
  virtual std::shared_ptr<CommitSyncData> syncData(const std::set<CommitId> &commitIds) const = 0;

  // The most bytes with which blobRead(rowId, ...) can succeed, for a caller
  // that must bound a read before it allocates the buffer (the server); empty
  // when the backend knows that no row has that id. A local backend answers
  // the row's own size with one lookup; this default, for backends that
  // cannot look a row up, answers the size of the largest stored blob.
  virtual std::optional<uint64_t> blobReadLimit(int64_t rowId) const {
    static_cast<void>(rowId);
    return blobStatistics()->maxSize();
  }
};

} // namespace Tavik
