#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of blobStatistics.
class RPCPacketCallBlobStatistics : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallBlobStatistics(Token);

  // "fa3cec40-4267-46bf-bf4d-ec3cdf7623d3", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobStatistics> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
