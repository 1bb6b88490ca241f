#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Tavik {

// Reading a blob store: what it holds, and each blob's layout and bytes.
class BlobGetting {
public:
  virtual ~BlobGetting() = default;
  virtual std::shared_ptr<BlobStatistics> blobStatistics() const = 0;
  virtual std::set<BlobId> blobIds() const = 0;
  // Null when the store holds no such blob.
  virtual std::shared_ptr<BlobInfo> blobInfo(const BlobId &blobId) const = 0;
  virtual std::vector<std::shared_ptr<BlobInfo>> blobInfos(const std::set<BlobId> &blobIds) const = 0;
  // Empty when the store holds no such blob.
  virtual std::optional<Blob> blob(const BlobId &blobId) const = 0;
  // Reads size bytes of the blob stored at rowId into buffer.
  virtual void blobRead(int64_t rowId, void *buffer, uint64_t size) const = 0;
};

} // namespace Tavik
