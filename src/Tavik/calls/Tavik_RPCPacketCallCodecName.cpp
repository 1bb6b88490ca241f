/*
 * Represents a request without arguments; read and make yield the same kind of packet.
 */
#include "Tavik_RPCPacketCallCodecName.h"

namespace Tavik {

const UUId RPCPacketCallCodecName::PacketId = UUId::parse("dca55759-86c3-446a-b4f7-ab88a7dc1c0f");

RPCPacketCallCodecName::RPCPacketCallCodecName(Token) : RPCPacket(PacketId, "CallCodecName") {}

std::shared_ptr<RPCPacketCallCodecName> RPCPacketCallCodecName::make() {
  return std::make_shared<RPCPacketCallCodecName>(Token{});
}

// Leaves the stream untouched, since the packet has no fields to decode.
std::shared_ptr<RPCPacket> RPCPacketCallCodecName::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
