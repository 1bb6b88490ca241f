#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of path.
class RPCPacketCallPath : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallPath(Token);

  // "370d2c1b-5281-44ef-98ae-8152f62e50c6", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallPath> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
