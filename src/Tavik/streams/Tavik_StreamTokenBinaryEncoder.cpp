/*
 * Writes tokened values through the StreamTokenBinaryWrites base into an inner
 * StreamBinaryEncoder, which holds the bytes and the ended state.
 */
#include "Tavik_StreamTokenBinaryEncoder.h"

namespace Tavik {

const std::string StreamTokenBinaryEncoder::Component = "Tavik.StreamTokenBinaryEncoder";

namespace {}

StreamTokenBinaryEncoder::StreamTokenBinaryEncoder(Token, std::shared_ptr<StreamBinaryEncoder> encoder)
    : StreamTokenBinaryWrites(std::move(encoder), Component) {}

std::shared_ptr<StreamTokenBinaryEncoder> StreamTokenBinaryEncoder::make() {
  return std::make_shared<StreamTokenBinaryEncoder>(Token{}, StreamBinaryEncoder::make());
}

Blob StreamTokenBinaryEncoder::endEncoding() { return _inner->endEncoding(); }

bool StreamTokenBinaryEncoder::isEnded() const { return _inner->isEnded(); }

// The count is passed on with nothing added for tokens, so a byte estimate has to include them:
// ten single uint16 values take 30 bytes, not 20.
void StreamTokenBinaryEncoder::reserve(uint64_t count) { _inner->reserve(count); }

bool StreamTokenBinaryEncoder::handOnTo(StreamWriting &stream, uint64_t bytes) {
  return _inner->handOnTo(stream, bytes);
}

} // namespace Tavik
