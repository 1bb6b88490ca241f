#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of commit.
class RPCPacketCallCommit : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallCommit(Token);

  // "8481378c-8031-44ec-bfa5-6a5278bc6f04", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCommit> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
