#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamBinaryEncoder.h"
#include "Tavik_StreamEncoding.h"
#include "Tavik_StreamTokenBinaryWrites.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

// Encodes the "StreamTokenBinary" format (layout in
// Tavik_StreamTokenBinaryCodec.h) into a Blob it owns. A write after
// endEncoding raises StreamErrors::isEnded (component
// "Tavik.StreamTokenBinaryEncoder").
class StreamTokenBinaryEncoder : public StreamTokenBinaryWrites<StreamEncoding, StreamBinaryEncoder> {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamTokenBinaryEncoder(Token, std::shared_ptr<StreamBinaryEncoder> encoder);
  ~StreamTokenBinaryEncoder() override = default;

  static std::shared_ptr<StreamTokenBinaryEncoder> make();

  Blob endEncoding() override;
  bool isEnded() const override;
  void reserve(uint64_t count) override;
  // The tokens and the values go into the "StreamBinary" encoder inside,
  // which hands them on.
  bool handOnTo(StreamWriting &stream, uint64_t bytes) override;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
