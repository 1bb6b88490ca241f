#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of commitDatas(): every commit of the database.
// No fields.
class RPCPacketCallCommitDataAll : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallCommitDataAll(Token);

  // "738852e8-e797-4385-9bef-1e0c922180b6", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCommitDataAll> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
