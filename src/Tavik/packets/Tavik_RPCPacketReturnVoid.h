#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The answer of a call that yields nothing: no fields.
class RPCPacketReturnVoid : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketReturnVoid(Token);

  // "2849cd83-ba8d-4619-9bd5-0100ed1d52f7", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnVoid> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
