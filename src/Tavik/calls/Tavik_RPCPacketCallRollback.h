#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of rollback.
class RPCPacketCallRollback : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallRollback(Token);

  // "07643e11-5878-4b71-b315-4aa4c1396cfa", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallRollback> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
