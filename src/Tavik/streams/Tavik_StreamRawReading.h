#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>

namespace Tavik {

// A source of raw bytes for the stream readers. A source never tells how many
// bytes it holds: the encoded data carries its own lengths.
class StreamRawReading {
public:
  virtual ~StreamRawReading() = default;

  // Copies the next count bytes to bytes; a source that cannot deliver them
  // raises StreamErrors::prematureEndOfStream with the operation "read".
  virtual void read(uint8_t *bytes, uint64_t count) = 0;
  // Bytes consumed from the start of the source.
  virtual uint64_t offset() = 0;
};

} // namespace Tavik
