#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamBufferEncoding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Encodes values in the "StreamBinary" format (layout in
// Tavik_StreamBinaryCodec.h) into a Blob it owns; errors come from component
// "Tavik.StreamBinaryEncoder". The class is final, so that code holding the
// encoder as itself (the value writer, the "StreamTokenBinary" encoder)
// writes a number without a call.
class StreamBinaryEncoder final : public StreamBufferEncoding {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamBinaryEncoder(Token, bool swap);
  ~StreamBinaryEncoder() override = default;

  static std::shared_ptr<StreamBinaryEncoder> make();

  std::string codecName() const override;
  bool writesEncodingsOf(const StreamCodecInstancing &codec) const override;

  // The same bytes and the same failure as one single write per element: an
  // empty array checks nothing, and an ended encoder fails on the first
  // element under the single write's name.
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

private:
  template <class T> void putElements(const char *operation, const T *values, uint64_t count) {
    if (count != 0) {
      putArray(operation, values, count);
    }
  }

public:
  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
