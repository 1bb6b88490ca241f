#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_BlobRecords.h"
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

class Attachment;
class Value;
class ValueKey;
class ValueOptional;
class ValueSet;

// The backend of a document database: one document per attachment and key,
// beside a blob store. Local (SQLite) or remote; the facade Database wraps
// either. One thread at a time. Requests are checked against the backend's
// registry before anything is read or written; a refused request changes
// nothing.
class Databasing {
public:
  virtual ~Databasing() = default;

  virtual void close() = 0;
  virtual bool isClosed() const = 0;
  virtual void beginTransaction(DatabaseTransactionMode mode) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool inTransaction() const = 0;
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
  // Stores the blob under the id the backend computes from layout and bytes,
  // and answers that id.
  virtual BlobId createBlob(const BlobLayout &blobLayout, const Blob &blob) = 0;
  virtual UUId blobStreamCreate(const BlobLayout &blobLayout, uint64_t size) = 0;
  virtual void blobStreamWrite(const UUId &streamId, const void *data, uint64_t size, uint64_t offset) = 0;
  virtual void blobStreamClose(const UUId &streamId, const BlobId &blobId) = 0;
  virtual void blobStreamDelete(const UUId &streamId) = 0;
  virtual bool createZeroBlob(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size) = 0;
  virtual void writeBlob(const BlobId &blobId, const void *data, uint64_t size, uint64_t offset) = 0;
  virtual bool freezeBlob(const BlobId &blobId) = 0;
  virtual void readBlob(const BlobId &blobId, void *buffer, uint64_t size, uint64_t offset) const = 0;
  virtual bool delBlob(const BlobId &blobId) = 0;
  // Every key with a document under the attachment: a set of the
  // attachment's keys type.
  virtual std::shared_ptr<ValueSet> keys(const std::shared_ptr<Attachment> &attachment) const = 0;
  virtual bool has(const std::shared_ptr<Attachment> &attachment,
                   const std::shared_ptr<ValueKey const> &key) const = 0;
  // An optional of the attachment's document type, nil when the key has no
  // document; never null.
  virtual std::shared_ptr<ValueOptional> get(const std::shared_ptr<Attachment> &attachment,
                                             const std::shared_ptr<ValueKey const> &key) const = 0;
  // Stores value as the key's document, replacing an earlier one.
  virtual bool set(const std::shared_ptr<Attachment> &attachment, const std::shared_ptr<ValueKey const> &key,
                   const std::shared_ptr<Value const> &value) = 0;
  // Whether a document was removed.
  virtual bool del(const std::shared_ptr<Attachment> &attachment,
                   const std::shared_ptr<ValueKey const> &key) = 0;
};

} // namespace Tavik
