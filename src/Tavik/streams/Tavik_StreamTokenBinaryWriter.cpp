#include "Tavik_StreamTokenBinaryWriter.h"

namespace Tavik {

const std::string StreamTokenBinaryWriter::Component = "Tavik.StreamTokenBinaryWriter";

namespace {}

StreamTokenBinaryWriter::StreamTokenBinaryWriter(Token, std::shared_ptr<StreamBinaryWriter> writer)
    : StreamTokenBinaryWrites(std::move(writer), Component) {}

std::shared_ptr<StreamTokenBinaryWriter>
StreamTokenBinaryWriter::make(std::shared_ptr<StreamRawWriting> sink) {
  return std::make_shared<StreamTokenBinaryWriter>(Token{}, StreamBinaryWriter::make(std::move(sink)));
}

} // namespace Tavik
