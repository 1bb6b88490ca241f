#pragma once

#include "Tavik_Cxx20Check.h"

#include <cstdint>

namespace Tavik {

// A sink of raw bytes for the stream writers.
class StreamRawWriting {
public:
  virtual ~StreamRawWriting() = default;

  // Appends count bytes at the current position. A full fixed-size sink raises
  // StreamErrors::prematureEndOfStream ("write"); a file that cannot take them
  // raises StreamErrors::writeFailed.
  virtual void write(const uint8_t *bytes, uint64_t count) = 0;
  // Bytes written from the start of the sink.
  virtual uint64_t offset() = 0;
};

} // namespace Tavik
