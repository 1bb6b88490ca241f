#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamDecoding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Decodes the "StreamBinary" format (layout in Tavik_StreamBinaryCodec.h)
// from a caller's Blob, held by reference:
// the blob must outlive the decoder and stay unchanged while it is used. Each
// read checks the bound first and raises StreamErrors::prematureEndOfStream
// (component "Tavik.StreamBinaryDecoder") naming itself; a string or blob
// length beyond the bytes that remain is refused before anything is allocated.
// The class is final and its single reads are inline, so that code holding
// the decoder as itself (the value reader) reads a number without a call.
class StreamBinaryDecoder final : public StreamDecoding {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamBinaryDecoder(Token, bool swap, const Blob &blob);
  ~StreamBinaryDecoder() override = default;

  static std::shared_ptr<StreamBinaryDecoder> make(const Blob &blob);

  std::string codecName() const override;
  std::shared_ptr<StreamCodecInstancing> codec() const override;

  bool readBool() override { return get<uint8_t>("readBool") != 0; }
  uint8_t readUInt8() override { return get<uint8_t>("readUInt8"); }
  uint16_t readUInt16() override { return get<uint16_t>("readUInt16"); }
  uint32_t readUInt32() override { return get<uint32_t>("readUInt32"); }
  uint64_t readUInt64() override { return get<uint64_t>("readUInt64"); }
  int8_t readInt8() override { return get<int8_t>("readInt8"); }
  int16_t readInt16() override { return get<int16_t>("readInt16"); }
  int32_t readInt32() override { return get<int32_t>("readInt32"); }
  int64_t readInt64() override { return get<int64_t>("readInt64"); }
  float readFloat() override { return get<float>("readFloat"); }
  double readDouble() override { return get<double>("readDouble"); }
  BlobId readBlobId() override;
  CommitId readCommitId() override;
  UUId readUUId() override;
  std::string readString() override {
    uint64_t length = 0;
    const char *bytes = readStringInPlace(length);
    return std::string(bytes, length);
  }
  Blob readBlob() override;
  // What readString reads, in place: the length, set in length, then a
  // pointer to the bytes, valid while the blob is; the same reads and
  // failures as readString.
  const char *readStringInPlace(uint64_t &length) {
    length = readUInt64();
    return reinterpret_cast<const char *>(takeInPlace("readString", length));
  }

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

  // The byte at the read position, without moving; the caller ensures hasMore().
  uint8_t current() const;
  // What remainingBytes() answers, inline.
  uint64_t bytesLeft() const { return remaining(); }

private:
  // A number straight out of the blob: a fixed-size load, no copy call.
  template <class T> T get(const char *operation) {
    return ByteOrder::loadHost<T>(takeInPlace(operation, sizeof(T)), _swap);
  }
  template <class T> void getArray(const char *operation, T *values, uint64_t count);
  uint64_t remaining() const {
    const uint64_t size = _blob->size();
    return _position < size ? size - _position : 0;
  }
  // Every read takes its bytes here: checked against what remains, then the
  // position moved past them.
  const uint8_t *takeInPlace(const char *operation, uint64_t count) {
    if (remaining() < count) [[unlikely]] {
      failEnd(operation);
    }
    const uint8_t *bytes = _blob->data() + _position;
    _position += count;
    return bytes;
  }
  void take(const char *operation, uint8_t *bytes, uint64_t count);
  [[noreturn, gnu::cold]] static void failEnd(const char *operation);

  bool _swap;
  const Blob *_blob;
  uint64_t _position = 0;

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
