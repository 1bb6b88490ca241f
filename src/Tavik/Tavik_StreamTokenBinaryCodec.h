/*
 * Declares the codec through which callers get the encoder, decoder and sizer of one format
 * without naming their classes.
 */
#pragma once

#include "Tavik_StreamCodecInstancing.h"

#include <memory>
#include <string>

namespace Tavik {

// The "StreamTokenBinary" codec: a stateless process-wide object.
class StreamTokenBinaryCodec : public StreamCodecInstancing {
  // Only this class can name it, so the constructor can be public for std::make_shared and still
  // be closed to others.
  struct Token {
    explicit Token() = default;
  };

public:
  explicit StreamTokenBinaryCodec(Token) {}
  ~StreamTokenBinaryCodec() override = default;

  static std::shared_ptr<StreamTokenBinaryCodec> Instance();

  std::string name() const override;
  std::shared_ptr<StreamEncoding> createEncoder() const override;
  std::shared_ptr<StreamDecoding> createDecoder(const Blob &blob) const override;
  std::shared_ptr<StreamSizing> createSizer() const override;
};

} // namespace Tavik
