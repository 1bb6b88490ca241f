#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of commitIds(): every commit id of the database.
// No fields.
class RPCPacketCallCommitIds : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallCommitIds(Token);

  // "1eae023a-2386-4ab7-be24-fa9afac3f3a1", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCommitIds> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
