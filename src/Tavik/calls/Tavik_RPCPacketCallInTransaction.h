#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of inTransaction.
class RPCPacketCallInTransaction : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallInTransaction(Token);

  // "48b1072d-7c9e-4c3a-8615-6d02eb06dac4", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallInTransaction> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
