/*
 * Collects written bytes in memory, appending each write to one Blob whose size is the offset.
 */
#include "Tavik_StreamWriterBlob.h"

namespace Tavik {

std::shared_ptr<StreamWriterBlob> StreamWriterBlob::make() {
  return std::make_shared<StreamWriterBlob>(Token{});
}

void StreamWriterBlob::write(const uint8_t *bytes, uint64_t count) { _blob.append(bytes, count); }

uint64_t StreamWriterBlob::offset() { return _blob.size(); }

} // namespace Tavik
