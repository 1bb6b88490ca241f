/*
 * Builds the answer packet that has no payload, so its type alone is the message.
 */
#include "Tavik_RPCPacketReturnPong.h"

namespace Tavik {

const UUId RPCPacketReturnPong::PacketId = UUId::parse("94a13ea5-0ba1-4baa-8d40-c7b35d9eedcf");

RPCPacketReturnPong::RPCPacketReturnPong(Token) : RPCPacket(PacketId, "ReturnPong") {}

std::shared_ptr<RPCPacketReturnPong> RPCPacketReturnPong::make() {
  return std::make_shared<RPCPacketReturnPong>(Token{});
}

// The stream parameter is unnamed because nothing is read from it: its position stays unchanged.
std::shared_ptr<RPCPacket> RPCPacketReturnPong::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
