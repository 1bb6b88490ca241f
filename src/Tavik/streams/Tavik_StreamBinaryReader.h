#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamRawReading.h"
#include "Tavik_StreamReading.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Reads the "StreamBinary" format (layout in Tavik_StreamBinaryCodec.h) from
// a byte source, one source read per
// value (two for a string or blob). The source raises when it cannot deliver;
// a string or blob is filled in bounded pieces, so a false length ends in the
// source's premature-end error rather than in a huge allocation.
class StreamBinaryReader : public StreamReading {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamBinaryReader(Token, std::shared_ptr<StreamRawReading> source, bool swap);
  ~StreamBinaryReader() override = default;

  static std::shared_ptr<StreamBinaryReader> make(std::shared_ptr<StreamRawReading> source);

  std::string codecName() const override;
  std::shared_ptr<StreamCodecInstancing> codec() const override;

  bool readBool() override;
  uint8_t readUInt8() override;
  uint16_t readUInt16() override;
  uint32_t readUInt32() override;
  uint64_t readUInt64() override;
  int8_t readInt8() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  float readFloat() override;
  double readDouble() override;
  BlobId readBlobId() override;
  CommitId readCommitId() override;
  UUId readUUId() override;
  std::string readString() override;
  Blob readBlob() override;

  void readUInt8s(uint8_t *values, uint64_t count) override;
  void readUInt16s(uint16_t *values, uint64_t count) override;
  void readUInt32s(uint32_t *values, uint64_t count) override;
  void readUInt64s(uint64_t *values, uint64_t count) override;
  void readInt8s(int8_t *values, uint64_t count) override;
  void readInt16s(int16_t *values, uint64_t count) override;
  void readInt32s(int32_t *values, uint64_t count) override;
  void readInt64s(int64_t *values, uint64_t count) override;
  void readFloats(float *values, uint64_t count) override;
  void readDoubles(double *values, uint64_t count) override;
  void read(uint8_t *bytes, uint64_t count) override;

private:
  template <class T> T get();
  template <class T> void getArray(T *values, uint64_t count);

  std::shared_ptr<StreamRawReading> _source;
  bool _swap;
};

} // namespace Tavik
