/*
 * Copies bytes in order out of a shared memory region, keeping its own offset as the only read
 * position.
 */
#include "Tavik_StreamReaderSharedMemory.h"

#include "Tavik_StreamErrors.h"

#include <cstring>

namespace Tavik {

StreamReaderSharedMemory::StreamReaderSharedMemory(Token, std::shared_ptr<SharedMemory> region)
    : _region(std::move(region)) {}

std::shared_ptr<StreamReaderSharedMemory>
StreamReaderSharedMemory::make(std::shared_ptr<SharedMemory> region) {
  return std::make_shared<StreamReaderSharedMemory>(Token{}, std::move(region));
}

void StreamReaderSharedMemory::read(uint8_t *bytes, uint64_t count) {
  uint64_t size = _region->size();
  // An offset beyond the region's size counts as 0 bytes left; a plain subtraction would wrap, so
  // size 8 and offset 10 would pass the check below.
  uint64_t remaining = _offset < size ? size - _offset : 0;
  if (remaining < count) {
    throw StreamErrors::prematureEndOfStream("Tavik.StreamReaderSharedMemory", "read");
  }
  if (count > 0) {
    std::memcpy(bytes, _region->address() + _offset, count);
    _offset += count;
  }
}

uint64_t StreamReaderSharedMemory::offset() { return _offset; }

void StreamReaderSharedMemory::rewind() { _offset = 0; }

} // namespace Tavik
