/*
 * A packet that adds no fields to its base, so read leaves the stream untouched and returns a
 * newly made packet.
 */
#include "Tavik_RPCPacketCallUUId.h"

namespace Tavik {

const UUId RPCPacketCallUUId::PacketId = UUId::parse("a85e8540-cd9c-40a6-9b29-a5080107fee9");

RPCPacketCallUUId::RPCPacketCallUUId(Token) : RPCPacket(PacketId, "CallUUId") {}

std::shared_ptr<RPCPacketCallUUId> RPCPacketCallUUId::make() {
  return std::make_shared<RPCPacketCallUUId>(Token{});
}

std::shared_ptr<RPCPacket> RPCPacketCallUUId::read(const std::shared_ptr<StreamReading> &) { return make(); }

} // namespace Tavik
