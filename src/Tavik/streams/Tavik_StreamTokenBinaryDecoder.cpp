/*
 * Decodes tokened values from a blob by layering the token checks of the StreamTokenBinaryReads
 * base over a StreamBinaryDecoder. Both work on the one inner decoder, so position and end of data
 * are simply its own.
 */
#include "Tavik_StreamTokenBinaryDecoder.h"

namespace Tavik {

const std::string StreamTokenBinaryDecoder::Component = "Tavik.StreamTokenBinaryDecoder";

namespace {

const std::string tokenDecoderSource = "src/Tavik/Tavik_StreamTokenBinaryDecoder";

} // namespace

StreamTokenBinaryDecoder::StreamTokenBinaryDecoder(Token, std::shared_ptr<StreamBinaryDecoder> inner)
    : StreamTokenBinaryReads(std::move(inner), Component, tokenDecoderSource) {}

std::shared_ptr<StreamTokenBinaryDecoder> StreamTokenBinaryDecoder::make(const Blob &blob) {
  return std::make_shared<StreamTokenBinaryDecoder>(Token{}, StreamBinaryDecoder::make(blob));
}

const Blob &StreamTokenBinaryDecoder::blob() const { return _inner->blob(); }
bool StreamTokenBinaryDecoder::hasMore() const { return _inner->hasMore(); }
uint64_t StreamTokenBinaryDecoder::offset() const { return _inner->offset(); }
// No token is checked here, so the offset should be where a value's token starts: after one uint16
// at offset 0, the next value begins at 3, not 2.
void StreamTokenBinaryDecoder::setOffset(uint64_t offset) { _inner->setOffset(offset); }
void StreamTokenBinaryDecoder::rewind() { _inner->rewind(); }
// Raw bytes carry no token: read(bytes, count) reads them from the inner decoder too.
const uint8_t *StreamTokenBinaryDecoder::readInPlace(uint64_t count) { return _inner->readInPlace(count); }

} // namespace Tavik
