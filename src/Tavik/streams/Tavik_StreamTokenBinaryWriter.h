#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_StreamBinaryWriter.h"
#include "Tavik_StreamRawWriting.h"
#include "Tavik_StreamTokenBinaryWrites.h"
#include "Tavik_StreamWriting.h"

#include <memory>
#include <string>

namespace Tavik {

// Writes the "StreamTokenBinary" format (layout in
// Tavik_StreamTokenBinaryCodec.h) to a byte sink: the encoder's bytes,
// without an ended state. The sink's errors pass through.
class StreamTokenBinaryWriter : public StreamTokenBinaryWrites<StreamWriting, StreamBinaryWriter> {
  struct Token {
    explicit Token() = default;
  };

public:
  StreamTokenBinaryWriter(Token, std::shared_ptr<StreamBinaryWriter> writer);
  ~StreamTokenBinaryWriter() override = default;

  static std::shared_ptr<StreamTokenBinaryWriter> make(std::shared_ptr<StreamRawWriting> sink);

  // The writer's bytes are those of the "StreamTokenBinary" encoder: its own
  // binary writer puts that encoder's bytes out unchanged.
  StreamWriting *encodingsStream(const StreamCodecInstancing &codec) override;

  // The component that its errors name.
  static const std::string Component;
};

} // namespace Tavik
