#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamErrors.h"

#include <cstdint>
#include <string>

namespace Tavik {

// Bytes a codec spends on a fixed-size value or array. Stateless.
class StreamSizing {
public:
  virtual ~StreamSizing() = default;

  virtual uint64_t sizeOfBool() const = 0;
  virtual uint64_t sizeOfUInt8() const = 0;
  virtual uint64_t sizeOfUInt16() const = 0;
  virtual uint64_t sizeOfUInt32() const = 0;
  virtual uint64_t sizeOfUInt64() const = 0;
  virtual uint64_t sizeOfInt8() const = 0;
  virtual uint64_t sizeOfInt16() const = 0;
  virtual uint64_t sizeOfInt32() const = 0;
  virtual uint64_t sizeOfInt64() const = 0;
  virtual uint64_t sizeOfFloat() const = 0;
  virtual uint64_t sizeOfDouble() const = 0;

  // Commit id before blob id, unlike the reading and writing interfaces.
  virtual uint64_t sizeOfCommitId() const = 0;
  virtual uint64_t sizeOfBlobId() const = 0;
  virtual uint64_t sizeOfUUId() const = 0;

  virtual uint64_t sizeOfUInt8s(uint64_t count) const = 0;
  virtual uint64_t sizeOfUInt16s(uint64_t count) const = 0;
  virtual uint64_t sizeOfUInt32s(uint64_t count) const = 0;
  virtual uint64_t sizeOfUInt64s(uint64_t count) const = 0;
  virtual uint64_t sizeOfInt8s(uint64_t count) const = 0;
  virtual uint64_t sizeOfInt16s(uint64_t count) const = 0;
  virtual uint64_t sizeOfInt32s(uint64_t count) const = 0;
  virtual uint64_t sizeOfInt64s(uint64_t count) const = 0;
  virtual uint64_t sizeOfFloats(uint64_t count) const = 0;
  virtual uint64_t sizeOfDoubles(uint64_t count) const = 0;

protected:
  // header + count x width, or StreamErrors::sizeOverflow when that does not
  // fit in 64 bits: a size that wraps around would pass every later check.
  static uint64_t arraySize(uint64_t count, uint64_t width, uint64_t header, const std::string &component,
                            const std::string &operation) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, width, &bytes) || __builtin_add_overflow(bytes, header, &bytes)) {
      throw StreamErrors::sizeOverflow(component, operation, count);
    }
    return bytes;
  }
};

} // namespace Tavik
