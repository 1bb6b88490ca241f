/*
 * Sets up token-checked reading from a raw byte source: make wraps the source in a
 * StreamBinaryReader, and the base StreamTokenBinaryReads gets that reader with the component and
 * source names.
 */
#include "Tavik_StreamTokenBinaryReader.h"

namespace Tavik {

namespace {

const std::string Component = "Tavik.StreamTokenBinaryReader";
const std::string kSource = "src/Tavik/Tavik_StreamTokenBinaryReader";

} // namespace

StreamTokenBinaryReader::StreamTokenBinaryReader(Token, std::shared_ptr<StreamBinaryReader> inner)
    : StreamTokenBinaryReads(std::move(inner), Component, kSource) {}

std::shared_ptr<StreamTokenBinaryReader>
StreamTokenBinaryReader::make(std::shared_ptr<StreamRawReading> source) {
  return std::make_shared<StreamTokenBinaryReader>(Token{}, StreamBinaryReader::make(std::move(source)));
}

} // namespace Tavik
