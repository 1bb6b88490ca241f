#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamCodecInstancing.h"

#include <memory>
#include <string>

namespace Tavik {

// The "StreamRaw" codec: a stateless process-wide object.
//
// Byte layout: that of "StreamBinary" (Tavik_StreamBinaryCodec.h) with every
// number, string length and blob size in the host's memory order and no swap
// flag, so on a little-endian host both codecs write the same bytes. Numeric
// arrays are the array's memory, count times the element width, with no
// count, and move as one block in every class.
class StreamRawCodec : public StreamCodecInstancing {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamRawCodec(Token) {}
  ~StreamRawCodec() override = default;

  static std::shared_ptr<StreamRawCodec> Instance();

  std::string name() const override;
  std::shared_ptr<StreamEncoding> createEncoder() const override;
  std::shared_ptr<StreamDecoding> createDecoder(const Blob &blob) const override;
  std::shared_ptr<StreamSizing> createSizer() const override;
};

} // namespace Tavik
