#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamBufferEncoding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Encodes values in the "StreamRaw" format (layout in Tavik_StreamRawCodec.h)
// into a Blob it owns; errors come from component "Tavik.StreamRawEncoder".
// Final, as StreamBinaryEncoder is.
class StreamRawEncoder final : public StreamBufferEncoding {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamRawEncoder(Token);
  ~StreamRawEncoder() override = default;

  static std::shared_ptr<StreamRawEncoder> make();

  std::string codecName() const override;
  bool writesEncodingsOf(const StreamCodecInstancing &codec) const override;

  // Each array is appended as one block, checked under the array write's
  // name even when empty.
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

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
