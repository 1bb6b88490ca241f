#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_StreamToken.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tavik {

class StreamCodecInstancing;
class StreamReadScope;
class StreamZeroSizeBudget;

// Reads values back in exactly the order, kinds and array counts the writer
// used; no codec but "StreamTokenBinary" can tell when they differ. Array
// reads fill the caller's array of count elements and read no count. Every
// failure is a StreamErrors error (or the byte source's). One thread at a time.
class StreamReading {
public:
  virtual ~StreamReading() = default;

  virtual std::string codecName() const = 0;
  // The codec whose form this stream reads: bytes taken as they stand with
  // read decode later with it (the packed vectors keep them so). Null for a
  // stream of no codec of the registry.
  virtual std::shared_ptr<StreamCodecInstancing> codec() const { return nullptr; }
  // The bytes still to read when the stream reads a blob it holds whole (a
  // StreamDecoding); nothing for a stream that cannot tell. The bounds helper
  // asks it for every count and size it checks.
  virtual std::optional<uint64_t> remainingBytes() const { return std::nullopt; }

  virtual bool readBool() = 0;
  virtual uint8_t readUInt8() = 0;
  virtual uint16_t readUInt16() = 0;
  virtual uint32_t readUInt32() = 0;
  virtual uint64_t readUInt64() = 0;
  virtual int8_t readInt8() = 0;
  virtual int16_t readInt16() = 0;
  virtual int32_t readInt32() = 0;
  virtual int64_t readInt64() = 0;
  virtual float readFloat() = 0;
  virtual double readDouble() = 0;

  virtual BlobId readBlobId() = 0;
  virtual CommitId readCommitId() = 0;
  virtual UUId readUUId() = 0;

  virtual std::string readString() = 0;
  virtual Blob readBlob() = 0;

  virtual void readUInt8s(uint8_t *values, uint64_t count) = 0;
  virtual void readUInt16s(uint16_t *values, uint64_t count) = 0;
  virtual void readUInt32s(uint32_t *values, uint64_t count) = 0;
  virtual void readUInt64s(uint64_t *values, uint64_t count) = 0;
  virtual void readInt8s(int8_t *values, uint64_t count) = 0;
  virtual void readInt16s(int16_t *values, uint64_t count) = 0;
  virtual void readInt32s(int32_t *values, uint64_t count) = 0;
  virtual void readInt64s(int64_t *values, uint64_t count) = 0;
  virtual void readFloats(float *values, uint64_t count) = 0;
  virtual void readDoubles(double *values, uint64_t count) = 0;

  // The next count bytes as they stand.
  virtual void read(uint8_t *bytes, uint64_t count) = 0;

  // An array read in pieces, for readers that grow their storage as the
  // elements arrive: checks and consumes what the codec stores ahead of an
  // array of count elements of the kind (the header of "StreamTokenBinary",
  // whose count must equal count), and returns the stream that the elements
  // are then read from, by array reads whose counts sum to count. Codecs that
  // store nothing ahead of an array return this stream.
  virtual StreamReading &beginArray(StreamToken element, uint64_t count) {
    (void)element;
    (void)count;
    return *this;
  }

private:
  // The budget of the outer read under way on this stream, shared by every
  // reader nested in it; null between reads. Set only by StreamReadScope.
  friend class StreamReadScope;
  StreamZeroSizeBudget *_readBudget = nullptr;
};

} // namespace Tavik
