/*
 * Collects encoded bytes in a buffer until endEncoding gives them away as a blob. After that the
 * encoder is ended for good: writes fail, while reserve and handOnTo merely do nothing.
 */
#include "Tavik_StreamBufferEncoding.h"

#include "Tavik_StreamErrors.h"
#include "Tavik_UUId.h"

namespace Tavik {

void StreamBufferEncoding::failEnded(const char *operation) const {
  throw StreamErrors::isEnded(_component, operation);
}

void StreamBufferEncoding::writeBlobId(const BlobId &value) {
  checkOpen("writeBlobId");
  auto bytes = value.bytes();
  _buffer.append(bytes.data(), bytes.size());
}

void StreamBufferEncoding::writeCommitId(const CommitId &value) {
  checkOpen("writeCommitId");
  auto bytes = value.bytes();
  _buffer.append(bytes.data(), bytes.size());
}

void StreamBufferEncoding::writeUUId(const UUId &value) {
  checkOpen("writeUUId");
  _buffer.append(value.bytes().data(), value.bytes().size());
}

void StreamBufferEncoding::writeBlob(const Blob &value) {
  // Checked here first so that an ended encoder reports "writeBlob" and not the nested
  // writeUInt64.
  checkOpen("writeBlob");
  writeUInt64(value.size());
  _buffer.append(value.data(), value.size());
}

Blob StreamBufferEncoding::endEncoding() {
  checkOpen("endEncoding");
  // Set before the buffer is released, so a second call fails instead of returning another blob.
  _ended = true;
  return _buffer.release();
}

bool StreamBufferEncoding::isEnded() const { return _ended; }

void StreamBufferEncoding::reserve(uint64_t count) {
  if (!_ended) {
    _buffer.reserve(count);
  }
}

bool StreamBufferEncoding::handOnTo(StreamWriting &stream, uint64_t bytes) {
  // False tells the caller that nothing was handed on.
  if (_ended) {
    return false;
  }
  _buffer.handOnTo(stream, bytes);
  return true;
}

} // namespace Tavik
