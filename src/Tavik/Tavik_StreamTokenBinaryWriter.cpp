/*
 * Sets up token-marked writing to a raw byte sink: make wraps the sink in a StreamBinaryWriter,
 * which the constructor hands to the base StreamTokenBinaryWrites with the component name.
 */
#include "Tavik_StreamTokenBinaryWriter.h"

namespace Tavik {

namespace {
const std::string Component = "Tavik.StreamTokenBinaryWriter";
}

StreamTokenBinaryWriter::StreamTokenBinaryWriter(Token, std::shared_ptr<StreamBinaryWriter> writer)
    : StreamTokenBinaryWrites(std::move(writer), Component) {}

std::shared_ptr<StreamTokenBinaryWriter>
StreamTokenBinaryWriter::make(std::shared_ptr<StreamRawWriting> sink) {
  return std::make_shared<StreamTokenBinaryWriter>(Token{}, StreamBinaryWriter::make(std::move(sink)));
}

} // namespace Tavik
