#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call that measures the time of one exchange.
class RPCPacketCallPing : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallPing(Token);

  // "4699f1b4-1efb-4163-a5fb-3b8bd69aafcc", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallPing> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
