/*
 * Copies bytes into a shared-memory region from a running offset, refusing a write that does not
 * fit whole.
 */
#include "Tavik_StreamWriterSharedMemory.h"

#include "Tavik_StreamErrors.h"

#include <cstring>

namespace Tavik {

StreamWriterSharedMemory::StreamWriterSharedMemory(Token, std::shared_ptr<SharedMemory> region)
    : _region(std::move(region)) {}

std::shared_ptr<StreamWriterSharedMemory>
StreamWriterSharedMemory::make(std::shared_ptr<SharedMemory> region) {
  return std::make_shared<StreamWriterSharedMemory>(Token{}, std::move(region));
}

void StreamWriterSharedMemory::write(const uint8_t *bytes, uint64_t count) {
  uint64_t size = _region->size();
  // Subtracting avoids a wrap that _offset + count could hit: size 10 and offset 8 leave 2, so a
  // count of 3 is refused.
  uint64_t remaining = _offset < size ? size - _offset : 0;
  if (remaining < count) {
    throw StreamErrors::prematureEndOfStream("Tavik.StreamWriterSharedMemory", "write");
  }
  // memcpy must not get a null pointer even for zero bytes, so an empty write skips it.
  if (count > 0) {
    std::memcpy(_region->address() + _offset, bytes, count);
    _offset += count;
  }
}

uint64_t StreamWriterSharedMemory::offset() { return _offset; }

void StreamWriterSharedMemory::rewind() { _offset = 0; }

} // namespace Tavik
