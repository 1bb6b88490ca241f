#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of definitions.
class RPCPacketCallDefinitions : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallDefinitions(Token);

  // "375fab9b-2ef0-4523-8558-41ae720d719c", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDefinitions> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
