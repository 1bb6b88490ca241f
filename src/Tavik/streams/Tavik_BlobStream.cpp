/*
 * Hashes a blob piece by piece while counting its bytes. The layout is fed at construction, append
 * adds the pieces, and close must succeed before blobId hands out the digest.
 */
#include "Tavik_BlobStream.h"

#include "Tavik_BlobStreamErrors.h"

namespace Tavik {

const std::string BlobStream::Component = "Tavik.BlobStream";

namespace {}

BlobStream::BlobStream(Token, const UUId &streamId, const BlobLayout &blobLayout, uint64_t size)
    : _streamId(streamId), _layout(blobLayout), _size(size), _remaining(size) {
  BlobIdHelper::feedLayout(_hasher, _layout);
}

std::shared_ptr<BlobStream> BlobStream::make(const UUId &streamId, const BlobLayout &blobLayout,
                                             uint64_t size) {
  return std::make_shared<BlobStream>(Token{}, streamId, blobLayout, size);
}

void BlobStream::append(const uint8_t *data, uint64_t size) {
  if (_closed) {
    throw BlobStreamErrors::isClosed(Component);
  }
  // Comparing with the remainder avoids a sum that could wrap around.
  if (size > _remaining) {
    throw BlobStreamErrors::tooManyBytes(Component, size, _remaining);
  }
  if (size > 0) {
    _hasher.add(data, size);
  }
  // _offset + _remaining stays equal to _size.
  _offset += size;
  _remaining -= size;
}

void BlobStream::close() {
  if (_abandoned) {
    throw BlobStreamErrors::isClosed(Component);
  }
  if (_remaining != 0) {
    throw BlobStreamErrors::missingBytes(Component, _remaining, _size);
  }
  _closed = true;
}

// Also withdraws the id of a stream that had already closed normally, since blobId checks
// _abandoned too.
void BlobStream::abandon() {
  _closed = true;
  _abandoned = true;
}

BlobId BlobStream::blobId() const {
  if (!_closed || _abandoned) {
    throw BlobStreamErrors::notClosed(Component);
  }
  BlobId::Bytes bytes;
  _hasher.getHash(bytes.data());
  return BlobId(bytes);
}

} // namespace Tavik
