/*
 * Holds the values that describe one window onto a shared blob. Both functions only pass them on,
 * so count, dataCount, offset and byteCount must agree before they arrive here.
 */
#include "Tavik_BlobPackRegion.h"

namespace Tavik {

BlobPackRegion::BlobPackRegion(Token, std::string name, BlobLayout blobLayout, uint64_t count,
                               uint64_t dataCount, uint64_t offset, uint64_t byteCount,
                               std::shared_ptr<ValueBlob> blob)
    : _name(std::move(name)), _blobLayout(blobLayout), _count(count), _dataCount(dataCount), _offset(offset),
      _byteCount(byteCount), _blob(std::move(blob)) {}

std::shared_ptr<BlobPackRegion> BlobPackRegion::make(std::string name, BlobLayout blobLayout, uint64_t count,
                                                     uint64_t dataCount, uint64_t offset, uint64_t byteCount,
                                                     std::shared_ptr<ValueBlob> blob) {
  // make_shared needs a public constructor; the private Token type keeps outside code from naming
  // the argument it takes.
  return std::make_shared<BlobPackRegion>(Token(), std::move(name), blobLayout, count, dataCount, offset,
                                          byteCount, std::move(blob));
}

} // namespace Tavik
