/*
 * Gives out the one shared codec object, which builds a new encoder, decoder or sizer on each
 * request.
 */
#include "Tavik_StreamBinaryCodec.h"

#include "Tavik_StreamBinaryDecoder.h"
#include "Tavik_StreamBinaryEncoder.h"
#include "Tavik_StreamBinarySizer.h"

namespace Tavik {

std::shared_ptr<StreamBinaryCodec> StreamBinaryCodec::Instance() {
  // A local static is initialised once, even if several threads make the first call together;
  // later calls return the same object.
  static const std::shared_ptr<StreamBinaryCodec> instance = std::make_shared<StreamBinaryCodec>(Token{});
  return instance;
}

std::string StreamBinaryCodec::name() const { return "StreamBinary"; }

std::shared_ptr<StreamEncoding> StreamBinaryCodec::createEncoder() const {
  return StreamBinaryEncoder::make();
}

std::shared_ptr<StreamDecoding> StreamBinaryCodec::createDecoder(const Blob &blob) const {
  return StreamBinaryDecoder::make(blob);
}

std::shared_ptr<StreamSizing> StreamBinaryCodec::createSizer() const { return StreamBinarySizer::make(); }

} // namespace Tavik
