/*
 * Builds a request that has no fields, either directly through make or from a stream through read.
 */
#include "Tavik_RPCPacketCallBlobStatistics.h"

namespace Tavik {

const UUId RPCPacketCallBlobStatistics::PacketId = UUId::parse("fa3cec40-4267-46bf-bf4d-ec3cdf7623d3");

RPCPacketCallBlobStatistics::RPCPacketCallBlobStatistics(Token) : RPCPacket(PacketId, "CallBlobStatistics") {}

std::shared_ptr<RPCPacketCallBlobStatistics> RPCPacketCallBlobStatistics::make() {
  return std::make_shared<RPCPacketCallBlobStatistics>(Token{});
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobStatistics::read(const std::shared_ptr<StreamReading> &) {
  // A decoded packet carries the same content as a freshly made one.
  return make();
}

} // namespace Tavik
