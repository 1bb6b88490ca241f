#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamReading.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Tavik {

// A StreamReading over a caller's Blob, held by reference: the caller keeps the
// blob alive and unchanged while the decoder is used.
class StreamDecoding : public StreamReading {
public:
  ~StreamDecoding() override = default;

  virtual const Blob &blob() const = 0;
  // True while the read position is below the blob's size.
  virtual bool hasMore() const = 0;
  virtual uint64_t offset() const = 0;
  // Which offsets are accepted depends on the codec.
  virtual void setOffset(uint64_t offset) = 0;
  virtual void rewind() = 0;
  // The next count bytes as they stand, in place: a pointer into the blob,
  // valid while the blob is, and the read position moved past them. A count
  // beyond what remains fails as read(bytes, count) fails, moving nothing.
  virtual const uint8_t *readInPlace(uint64_t count) = 0;

  std::optional<uint64_t> remainingBytes() const final {
    const uint64_t size = blob().size();
    return size - std::min(offset(), size);
  }
};

} // namespace Tavik
