#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of codecName.
class RPCPacketCallCodecName : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallCodecName(Token);

  // "dca55759-86c3-446a-b4f7-ab88a7dc1c0f", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCodecName> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
