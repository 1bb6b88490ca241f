#pragma once

#include "Tavik_StreamEncoding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Encodes values in the "StreamBinary" format (layout in
// Tavik_StreamBinaryCodec.h) into a Blob it owns. A write after endEncoding
// raises StreamErrors::isEnded (component "Tavik.StreamBinaryEncoder") and
// changes nothing.
class StreamBinaryEncoder : public StreamEncoding {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamBinaryEncoder(Token, bool swap);
  ~StreamBinaryEncoder() override = default;

  static std::shared_ptr<StreamBinaryEncoder> make();

  std::string codecName() const override;

  void writeBool(bool value) override;
  void writeUInt8(uint8_t value) override;
  void writeUInt16(uint16_t value) override;
  void writeUInt32(uint32_t value) override;
  void writeUInt64(uint64_t value) override;
  void writeInt8(int8_t value) override;
  void writeInt16(int16_t value) override;
  void writeInt32(int32_t value) override;
  void writeInt64(int64_t value) override;
  void writeFloat(float value) override;
  void writeDouble(double value) override;
  void writeBlobId(const BlobId &value) override;
  void writeCommitId(const CommitId &value) override;
  void writeUUId(const UUId &value) override;
  void writeString(const std::string &value) override;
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
  // Each write of one value appends its bytes to _blob; fails when ended.
  template <class T> void put(const char *operation, T value);
  template <class T> void putArray(const char *operation, const T *values, uint64_t count);
  void checkOpen(const char *operation) const;

  Blob _blob;
  bool _swap;
  bool _ended = false;
};

} // namespace Tavik
