#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_CommitId.h"
#include "Tavik_UUId.h"

#include <cstdint>
#include <string>

namespace Tavik {

class StreamCodecInstancing;
class StreamWriteScope;

// Writes values to some destination (a blob, a byte sink, a digest). A string
// is written up to its first NUL byte. Array writes write no count: the reader
// must know it (as a rule the caller writes it first with writeUInt64). Raw
// bytes go through writeUInt8s. Every failure is a StreamErrors error (or the
// byte sink's). One thread at a time.
class StreamWriting {
public:
  virtual ~StreamWriting() = default;

  virtual std::string codecName() const = 0;
  // Whether bytes that codec encoded go out through writeUInt8s exactly as the
  // codec writes them, so that a packed vector of that codec is written in one
  // piece. False unless the stream says so.
  virtual bool writesEncodingsOf(const StreamCodecInstancing &codec) const {
    (void)codec;
    return false;
  }
  // The stream whose writeUInt8s, given the bytes that codec's encoder makes
  // of a sequence of writes, puts out what those writes would put out here:
  // this stream where it writesEncodingsOf(codec), a stream under it that
  // takes them (a "StreamTokenBinary" writer's own binary writer), or null.
  virtual StreamWriting *encodingsStream(const StreamCodecInstancing &codec) {
    return writesEncodingsOf(codec) ? this : nullptr;
  }

  virtual void writeBool(bool value) = 0;
  virtual void writeUInt8(uint8_t value) = 0;
  virtual void writeUInt16(uint16_t value) = 0;
  virtual void writeUInt32(uint32_t value) = 0;
  virtual void writeUInt64(uint64_t value) = 0;
  virtual void writeInt8(int8_t value) = 0;
  virtual void writeInt16(int16_t value) = 0;
  virtual void writeInt32(int32_t value) = 0;
  virtual void writeInt64(int64_t value) = 0;
  virtual void writeFloat(float value) = 0;
  virtual void writeDouble(double value) = 0;

  virtual void writeBlobId(const BlobId &value) = 0;
  virtual void writeCommitId(const CommitId &value) = 0;
  virtual void writeUUId(const UUId &value) = 0;

  virtual void writeString(const std::string &value) = 0;
  virtual void writeBlob(const Blob &value) = 0;

  virtual void writeUInt8s(const uint8_t *values, uint64_t count) = 0;
  virtual void writeUInt16s(const uint16_t *values, uint64_t count) = 0;
  virtual void writeUInt32s(const uint32_t *values, uint64_t count) = 0;
  virtual void writeUInt64s(const uint64_t *values, uint64_t count) = 0;
  virtual void writeInt8s(const int8_t *values, uint64_t count) = 0;
  virtual void writeInt16s(const int16_t *values, uint64_t count) = 0;
  virtual void writeInt32s(const int32_t *values, uint64_t count) = 0;
  virtual void writeInt64s(const int64_t *values, uint64_t count) = 0;
  virtual void writeFloats(const float *values, uint64_t count) = 0;
  virtual void writeDoubles(const double *values, uint64_t count) = 0;

private:
  // The outer write under way on this stream, joined by every writer nested
  // in it; null between writes. Set only by StreamWriteScope.
  friend class StreamWriteScope;
  StreamWriteScope *_writeScope = nullptr;
};

} // namespace Tavik
