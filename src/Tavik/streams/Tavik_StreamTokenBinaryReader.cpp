/*
 * Reads tokened values from a raw byte source by wrapping it in a StreamBinaryReader, over which
 * the StreamTokenBinaryReads base does the reading.
 */
#include "Tavik_StreamTokenBinaryReader.h"

namespace Tavik {

const std::string StreamTokenBinaryReader::Component = "Tavik.StreamTokenBinaryReader";

namespace {

const std::string tokenReaderSource = "src/Tavik/Tavik_StreamTokenBinaryReader";

} // namespace

StreamTokenBinaryReader::StreamTokenBinaryReader(Token, std::shared_ptr<StreamBinaryReader> inner)
    : StreamTokenBinaryReads(std::move(inner), Component, tokenReaderSource) {}

std::shared_ptr<StreamTokenBinaryReader>
StreamTokenBinaryReader::make(std::shared_ptr<StreamRawReading> source) {
  // Tokens and values come through the same inner reader, so they stay in step on one source.
  return std::make_shared<StreamTokenBinaryReader>(Token{}, StreamBinaryReader::make(std::move(source)));
}

} // namespace Tavik
