#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"

#include <cstdint>
#include <memory>

namespace Tavik {

// One stored blob with its id and layout. The record does not check that the
// id is that of the layout and bytes: whoever makes it vouches for that.
class BlobData {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobData(Token, const BlobId &blobId, const BlobLayout &blobLayout, Blob blob)
      : _blobId(blobId), _blobLayout(blobLayout), _blob(std::move(blob)) {}

  // The blob is moved in: a temporary or moved blob copies no bytes.
  static std::shared_ptr<BlobData> make(const BlobId &blobId, const BlobLayout &blobLayout, Blob blob) {
    return std::make_shared<BlobData>(Token{}, blobId, blobLayout, std::move(blob));
  }

  const BlobId &blobId() const { return _blobId; }
  const BlobLayout &blobLayout() const { return _blobLayout; }
  const Blob &blob() const { return _blob; }
  uint64_t size() const { return _blob.size(); }

private:
  BlobId _blobId;
  BlobLayout _blobLayout;
  Blob _blob;
};

// What a store knows of one blob without its bytes.
class BlobInfo {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobInfo(Token, const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size, bool chunked,
           int64_t rowId)
      : _blobId(blobId), _blobLayout(blobLayout), _size(size), _chunked(chunked), _rowId(rowId) {}

  static std::shared_ptr<BlobInfo> make(const BlobId &blobId, const BlobLayout &blobLayout, uint64_t size,
                                        bool chunked, int64_t rowId) {
    return std::make_shared<BlobInfo>(Token{}, blobId, blobLayout, size, chunked, rowId);
  }

  const BlobId &blobId() const { return _blobId; }
  const BlobLayout &blobLayout() const { return _blobLayout; }
  uint64_t size() const { return _size; }
  // True exactly when the blob is larger than 2,000,000,000 bytes and kept in several rows.
  bool chunked() const { return _chunked; }
  // The store's row id of the blob's first row.
  int64_t rowId() const { return _rowId; }

private:
  BlobId _blobId;
  BlobLayout _blobLayout;
  uint64_t _size;
  bool _chunked;
  int64_t _rowId;
};

// Counts and sizes over the complete blobs of a store.
class BlobStatistics {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobStatistics(Token, uint64_t count, uint64_t totalSize, uint64_t minSize, uint64_t maxSize)
      : _count(count), _totalSize(totalSize), _minSize(minSize), _maxSize(maxSize) {}

  static std::shared_ptr<BlobStatistics> make(uint64_t count, uint64_t totalSize, uint64_t minSize,
                                              uint64_t maxSize) {
    return std::make_shared<BlobStatistics>(Token{}, count, totalSize, minSize, maxSize);
  }

  uint64_t count() const { return _count; }
  uint64_t totalSize() const { return _totalSize; }
  uint64_t minSize() const { return _minSize; }
  uint64_t maxSize() const { return _maxSize; }

private:
  uint64_t _count;
  uint64_t _totalSize;
  uint64_t _minSize;
  uint64_t _maxSize;
};

} // namespace Tavik
