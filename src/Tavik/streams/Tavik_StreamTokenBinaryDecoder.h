#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_StreamDecoding.h"
#include "Tavik_StreamTokenBinaryReads.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Decodes the "StreamTokenBinary" format (layout in
// Tavik_StreamTokenBinaryCodec.h) from a caller's Blob (held by reference, as by the StreamBinaryDecoder it
// wraps), with the token checks under the component "Tavik.StreamTokenBinaryDecoder". Offsets count raw
// bytes, tokens included.
class StreamTokenBinaryDecoder : public StreamTokenBinaryReads<StreamDecoding, StreamBinaryDecoder> {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamTokenBinaryDecoder(Token, std::shared_ptr<StreamBinaryDecoder> decoder);
  ~StreamTokenBinaryDecoder() override = default;

  static std::shared_ptr<StreamTokenBinaryDecoder> make(const Blob &blob);

  const Blob &blob() const override;
  bool hasMore() const override;
  uint64_t offset() const override;
  void setOffset(uint64_t offset) override;
  void rewind() override;
  const uint8_t *readInPlace(uint64_t count) override;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
