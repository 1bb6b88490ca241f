#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The answer of a ping: no fields.
class RPCPacketReturnPong : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketReturnPong(Token);

  // "94a13ea5-0ba1-4baa-8d40-c7b35d9eedcf", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnPong> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
