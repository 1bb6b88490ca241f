#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of resetCommits().
// No fields.
class RPCPacketCallResetCommits : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallResetCommits(Token);

  // "2a1483c7-d624-461b-80e8-b50e8221ecc4", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallResetCommits> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
