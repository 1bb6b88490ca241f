#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of firstCommitId().
// No fields.
class RPCPacketCallFirstCommitId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallFirstCommitId(Token);

  // "9be03670-6a0f-45d3-a21b-508e7ce17292", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallFirstCommitId> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
