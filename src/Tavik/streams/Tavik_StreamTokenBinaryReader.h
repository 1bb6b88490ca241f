#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamBinaryReader.h"
#include "Tavik_StreamRawReading.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamTokenBinaryReads.h"

#include <memory>
#include <string>

namespace Tavik {

// Reads the "StreamTokenBinary" format (layout in
// Tavik_StreamTokenBinaryCodec.h) from a byte source, with the token
// checks of the decoder under the component "Tavik.StreamTokenBinaryReader".
class StreamTokenBinaryReader : public StreamTokenBinaryReads<StreamReading, StreamBinaryReader> {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamTokenBinaryReader(Token, std::shared_ptr<StreamBinaryReader> reader);
  ~StreamTokenBinaryReader() override = default;

  static std::shared_ptr<StreamTokenBinaryReader> make(std::shared_ptr<StreamRawReading> source);

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
