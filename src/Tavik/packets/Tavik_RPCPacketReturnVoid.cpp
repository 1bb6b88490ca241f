/*
 * Answers a call that has no result; the packet has no fields, so read takes nothing from the
 * stream and simply makes a new packet.
 */
#include "Tavik_RPCPacketReturnVoid.h"

namespace Tavik {

const UUId RPCPacketReturnVoid::PacketId = UUId::parse("2849cd83-ba8d-4619-9bd5-0100ed1d52f7");

RPCPacketReturnVoid::RPCPacketReturnVoid(Token) : RPCPacket(PacketId, "ReturnVoid") {}

std::shared_ptr<RPCPacketReturnVoid> RPCPacketReturnVoid::make() {
  return std::make_shared<RPCPacketReturnVoid>(Token{});
}

std::shared_ptr<RPCPacket> RPCPacketReturnVoid::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
