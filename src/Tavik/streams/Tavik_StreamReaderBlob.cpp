/*
 * Copies successive pieces of a Blob to the caller, moving an offset forward only after the bounds
 * check and the copy have succeeded.
 */
#include "Tavik_StreamReaderBlob.h"

#include "Tavik_StreamErrors.h"

namespace Tavik {

StreamReaderBlob::StreamReaderBlob(Token, const Blob &blob) : _blob(&blob) {}

std::shared_ptr<StreamReaderBlob> StreamReaderBlob::make(const Blob &blob) {
  return std::make_shared<StreamReaderBlob>(Token{}, blob);
}

void StreamReaderBlob::read(uint8_t *bytes, uint64_t count) {
  uint64_t size = _blob->size();
  // A blob that has shrunk below the offset counts as having 0 bytes left, where the subtraction
  // would wrap.
  uint64_t remaining = _offset < size ? size - _offset : 0;
  if (remaining < count) {
    throw StreamErrors::prematureEndOfStream("Tavik.StreamReaderBlob", "read");
  }
  _blob->copy(bytes, count, _offset);
  _offset += count;
}

uint64_t StreamReaderBlob::offset() { return _offset; }

} // namespace Tavik
