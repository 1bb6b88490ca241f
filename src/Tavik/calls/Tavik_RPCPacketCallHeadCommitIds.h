#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of headCommitIds(): the commits without children.
// No fields.
class RPCPacketCallHeadCommitIds : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallHeadCommitIds(Token);

  // "29bf7ed0-f9d7-4ba9-b099-6d93f424cc22", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallHeadCommitIds> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
