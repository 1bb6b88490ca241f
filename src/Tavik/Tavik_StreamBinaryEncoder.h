#pragma once

#include "Tavik_ByteOrder.h"
#include "Tavik_StreamBytes.h"
#include "Tavik_StreamEncoderBuffer.h"
#include "Tavik_StreamEncoding.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace Tavik {

// Encodes values in the "StreamBinary" format (layout in
// Tavik_StreamBinaryCodec.h) into a Blob it owns. A write after endEncoding
// raises StreamErrors::isEnded (component "Tavik.StreamBinaryEncoder") and
// changes nothing. The class is final and its number writes are inline, so
// that code holding the encoder as itself (the value writer, the
// "StreamTokenBinary" encoder) writes a number without a call.
class StreamBinaryEncoder final : public StreamEncoding {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamBinaryEncoder(Token, bool swap);
  ~StreamBinaryEncoder() override = default;

  static std::shared_ptr<StreamBinaryEncoder> make();

  std::string codecName() const override;

  void writeBool(bool value) override { put<uint8_t>("writeBool", value ? 1 : 0); }
  void writeUInt8(uint8_t value) override { put("writeUInt8", value); }
  void writeUInt16(uint16_t value) override { put("writeUInt16", value); }
  void writeUInt32(uint32_t value) override { put("writeUInt32", value); }
  void writeUInt64(uint64_t value) override { put("writeUInt64", value); }
  void writeInt8(int8_t value) override { put("writeInt8", value); }
  void writeInt16(int16_t value) override { put("writeInt16", value); }
  void writeInt32(int32_t value) override { put("writeInt32", value); }
  void writeInt64(int64_t value) override { put("writeInt64", value); }
  void writeFloat(float value) override { put("writeFloat", value); }
  void writeDouble(double value) override { put("writeDouble", value); }
  void writeBlobId(const BlobId &value) override;
  void writeCommitId(const CommitId &value) override;
  void writeUUId(const UUId &value) override;
  // The length and the bytes of a short text are taken together.
  void writeString(const std::string &value) override {
    checkOpen("writeString");
    const uint64_t length = StreamBytes::textLength(value);
    if (length >= StreamEncoderBuffer::Step) {
      writeUInt64(length);
      _buffer.append(reinterpret_cast<const uint8_t *>(value.data()), length);
      return;
    }
    uint8_t *at = _buffer.take(sizeof(uint64_t) + length);
    ByteOrder::storeHost(at, length, _swap);
    std::memcpy(at + sizeof(uint64_t), value.data(), length);
  }
  void writeBlob(const Blob &value) override;

  void writeUInt8s(const uint8_t *values, uint64_t count) override;
  void writeUInt16s(const uint16_t *values, uint64_t count) override;
  void writeUInt32s(const uint32_t *values, uint64_t count) override;
  void writeUInt64s(const uint64_t *values, uint64_t count) override;
  void writeInt8s(const int8_t *values, uint64_t count) override;
  void writeInt16s(const int16_t *values, uint64_t count) override;
  void writeInt32s(const int32_t *values, uint64_t count) override;
  void writeInt64s(const int64_t *values, uint64_t count) override;
  void writeFloats(const float *values, uint64_t count) override;
  void writeDoubles(const double *values, uint64_t count) override;

  Blob endEncoding() override;
  bool isEnded() const override;
  void reserve(uint64_t count) override;

private:
  // Each write of one value appends its bytes to the buffer; fails when ended.
  template <class T> void put(const char *operation, T value) {
    checkOpen(operation);
    ByteOrder::storeHost(_buffer.take(sizeof(T)), value, _swap);
  }
  template <class T> void putArray(const char *operation, const T *values, uint64_t count);
  void checkOpen(const char *operation) const {
    if (_ended) [[unlikely]] {
      failEnded(operation);
    }
  }
  [[noreturn]] void failEnded(const char *operation) const;

  // The blob being built.
  StreamEncoderBuffer _buffer;
  bool _swap;
  bool _ended = false;
};

} // namespace Tavik
