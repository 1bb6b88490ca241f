/*
 * Declares the codec through which callers get matching raw encoders, decoders and sizers.
 */
#pragma once

#include "Tavik_StreamCodecInstancing.h"

#include <memory>
#include <string>

namespace Tavik {

// The "StreamRaw" codec: a stateless process-wide object.
class StreamRawCodec : public StreamCodecInstancing {
  // Private, so outside code cannot name the constructor's argument, while std::make_shared can
  // still call the public constructor.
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
