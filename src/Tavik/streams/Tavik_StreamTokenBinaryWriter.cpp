/*
 * Builds the tagged writer over a plain binary writer on the given sink, and hands that inner
 * writer out for encodings already in this format.
 */
#include "Tavik_StreamTokenBinaryWriter.h"

#include "Tavik_StreamTokenBinaryCodec.h"

namespace Tavik {

const std::string StreamTokenBinaryWriter::Component = "Tavik.StreamTokenBinaryWriter";

StreamTokenBinaryWriter::StreamTokenBinaryWriter(Token, std::shared_ptr<StreamBinaryWriter> writer)
    : StreamTokenBinaryWrites(std::move(writer), Component) {}

std::shared_ptr<StreamTokenBinaryWriter>
StreamTokenBinaryWriter::make(std::shared_ptr<StreamRawWriting> sink) {
  return std::make_shared<StreamTokenBinaryWriter>(Token{}, StreamBinaryWriter::make(std::move(sink)));
}

StreamWriting *StreamTokenBinaryWriter::encodingsStream(const StreamCodecInstancing &codec) {
  // Codecs are matched by address, so this relies on Instance() returning one lasting object.
  static const StreamCodecInstancing *const own = StreamTokenBinaryCodec::Instance().get();
  return &codec == own ? _inner.get() : nullptr;
}

} // namespace Tavik
