#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of dataVersion.
class RPCPacketCallDataVersion : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallDataVersion(Token);

  // "61f9236e-52e5-493c-a0c3-e0d76a492df6", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDataVersion> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
