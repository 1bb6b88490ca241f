#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of documentation.
class RPCPacketCallDocumentation : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallDocumentation(Token);

  // "6a82da1c-9ce6-4696-a68f-e5cc53bbdb4c", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDocumentation> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
