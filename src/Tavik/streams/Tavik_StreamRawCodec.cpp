/*
 * Ties the name "StreamRaw" to its encoder, decoder and sizer, each create call forwarding to the
 * make of the matching class.
 */
#include "Tavik_StreamRawCodec.h"

#include "Tavik_StreamRawDecoder.h"
#include "Tavik_StreamRawEncoder.h"
#include "Tavik_StreamRawSizer.h"

namespace Tavik {

// The local static is built once, on the first call, even when several threads arrive together.
std::shared_ptr<StreamRawCodec> StreamRawCodec::Instance() {
  static const std::shared_ptr<StreamRawCodec> instance = std::make_shared<StreamRawCodec>(Token{});
  return instance;
}

std::string StreamRawCodec::name() const { return "StreamRaw"; }

std::shared_ptr<StreamEncoding> StreamRawCodec::createEncoder() const { return StreamRawEncoder::make(); }

std::shared_ptr<StreamDecoding> StreamRawCodec::createDecoder(const Blob &blob) const {
  return StreamRawDecoder::make(blob);
}

std::shared_ptr<StreamSizing> StreamRawCodec::createSizer() const { return StreamRawSizer::make(); }

} // namespace Tavik
