#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamDecoding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Decodes the "StreamRaw" format (layout in Tavik_StreamRawCodec.h) from a
// caller's Blob, held by reference (it
// must outlive the decoder and stay unchanged). Every read runs one bound
// check, _checkEOS, which raises StreamErrors::prematureEndOfStream (component
// "Tavik.StreamRawDecoder", operation "_checkEOS"); arrays are checked whole
// and copied as one block. setOffset stores any offset.
class StreamRawDecoder : public StreamDecoding {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamRawDecoder(Token, const Blob &blob);
  ~StreamRawDecoder() override = default;

  static std::shared_ptr<StreamRawDecoder> make(const Blob &blob);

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

  const Blob &blob() const override;
  bool hasMore() const override;
  uint64_t offset() const override;
  void setOffset(uint64_t offset) override;
  void rewind() override;
  const uint8_t *readInPlace(uint64_t count) override;

private:
  void _checkEOS(uint64_t count) const;
  const uint8_t *_take(uint64_t count);
  template <class T> T get();
  template <class T> void getArray(T *values, uint64_t count);

  const Blob *_blob;
  uint64_t _position = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
