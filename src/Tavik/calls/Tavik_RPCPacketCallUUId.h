#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of uuid.
class RPCPacketCallUUId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallUUId(Token);

  // "a85e8540-cd9c-40a6-9b29-a5080107fee9", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallUUId> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
