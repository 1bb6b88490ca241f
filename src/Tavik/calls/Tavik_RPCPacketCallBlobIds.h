#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of blobIds: every stored blob id.
class RPCPacketCallBlobIds : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallBlobIds(Token);

  // "5d5d26d7-3f82-4bbb-9255-b59e93077d65", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobIds> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
