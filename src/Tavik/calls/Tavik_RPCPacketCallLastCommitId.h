#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of lastCommitId().
// No fields.
class RPCPacketCallLastCommitId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallLastCommitId(Token);

  // "695d8da5-7eb2-4c23-92f1-9a4259eb8cb1", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallLastCommitId> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
