#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of definitionsHexDigest.
class RPCPacketCallDefinitionsHexDigest : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallDefinitionsHexDigest(Token);

  // "22fe6e16-6494-4679-b731-f3241301d49e", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDefinitionsHexDigest> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
