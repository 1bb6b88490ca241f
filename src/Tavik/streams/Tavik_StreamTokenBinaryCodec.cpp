/*
 * Hands out the encoder, decoder and sizer of one codec from a single shared instance.
 */
#include "Tavik_StreamTokenBinaryCodec.h"

#include "Tavik_StreamTokenBinaryDecoder.h"
#include "Tavik_StreamTokenBinaryEncoder.h"
#include "Tavik_StreamTokenBinarySizer.h"

namespace Tavik {

std::shared_ptr<StreamTokenBinaryCodec> StreamTokenBinaryCodec::Instance() {
  // The local static is built on the first call, once even if threads race. Token is private to
  // the class, so outside code cannot name it to construct a second codec.
  static const std::shared_ptr<StreamTokenBinaryCodec> instance =
      std::make_shared<StreamTokenBinaryCodec>(Token{});
  return instance;
}

std::string StreamTokenBinaryCodec::name() const { return "StreamTokenBinary"; }

std::shared_ptr<StreamEncoding> StreamTokenBinaryCodec::createEncoder() const {
  return StreamTokenBinaryEncoder::make();
}

std::shared_ptr<StreamDecoding> StreamTokenBinaryCodec::createDecoder(const Blob &blob) const {
  return StreamTokenBinaryDecoder::make(blob);
}

std::shared_ptr<StreamSizing> StreamTokenBinaryCodec::createSizer() const {
  return StreamTokenBinarySizer::make();
}

} // namespace Tavik
