#pragma once

#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_StreamDecoding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Decodes the "StreamTokenBinary" format from a caller's Blob (held by
// reference, as by the StreamBinaryDecoder it wraps). Each read checks its
// token first: a missing token raises StreamErrors::prematureEndOfStream, a
// byte of 18 or more unknownToken, another kind unexpectedToken, all with the
// component "Tavik.StreamTokenBinaryDecoder" and the read's name. Offsets
// count raw bytes, tokens included.
class StreamTokenBinaryDecoder : public StreamDecoding {
  struct Token {};

public:
  StreamTokenBinaryDecoder(Token, std::shared_ptr<StreamBinaryDecoder> decoder);
  ~StreamTokenBinaryDecoder() override = default;

  static std::shared_ptr<StreamTokenBinaryDecoder> make(const Blob &blob);

  std::string codecName() const override;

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

  const Blob &blob() const override;
  bool hasMore() const override;
  uint64_t offset() const override;
  void setOffset(uint64_t offset) override;
  void rewind() override;

private:
  void expect(const char *operation, uint8_t token);
  template <class T>
  void getArray(const char *operation, uint8_t element, T *values, uint64_t size);

  std::shared_ptr<StreamBinaryDecoder> _decoder;
};

} // namespace Tavik
