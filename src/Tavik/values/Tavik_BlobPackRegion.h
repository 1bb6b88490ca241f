#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobLayout.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class ValueBlob;

// One named array of a BlobPack: a window of byteCount bytes at offset onto
// the pack's one blob, shared with the pack and every other region. Made by
// BlobPack, whose checks guarantee byteCount = count x the layout's
// byteCount() and offset + byteCount <= the blob's size; make itself checks
// nothing. Immutable.
class BlobPackRegion {
  struct Token {
    explicit Token() = default;
  };

public:
  BlobPackRegion(Token, std::string name, BlobLayout blobLayout, uint64_t count, uint64_t dataCount,
                 uint64_t offset, uint64_t byteCount, std::shared_ptr<ValueBlob> blob);

  static std::shared_ptr<BlobPackRegion> make(std::string name, BlobLayout blobLayout, uint64_t count,
                                              uint64_t dataCount, uint64_t offset, uint64_t byteCount,
                                              std::shared_ptr<ValueBlob> blob);

  const std::string &name() const { return _name; }
  const BlobLayout &blobLayout() const { return _blobLayout; }
  // Elements of the layout.
  uint64_t count() const { return _count; }
  // Scalars: count x components.
  uint64_t dataCount() const { return _dataCount; }
  uint64_t offset() const { return _offset; }
  uint64_t byteCount() const { return _byteCount; }
  const std::shared_ptr<ValueBlob> &blob() const { return _blob; }

private:
  std::string _name;
  BlobLayout _blobLayout;
  uint64_t _count;
  uint64_t _dataCount;
  uint64_t _offset;
  uint64_t _byteCount;
  std::shared_ptr<ValueBlob> _blob;
};

} // namespace Tavik
