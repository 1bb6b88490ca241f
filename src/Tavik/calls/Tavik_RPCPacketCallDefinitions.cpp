/*
 * Bare request packet that holds no state beyond what it gives the RPCPacket base.
 */
#include "Tavik_RPCPacketCallDefinitions.h"

namespace Tavik {

const UUId RPCPacketCallDefinitions::PacketId = UUId::parse("375fab9b-2ef0-4523-8558-41ae720d719c");

RPCPacketCallDefinitions::RPCPacketCallDefinitions(Token) : RPCPacket(PacketId, "CallDefinitions") {}

// Builds a new packet on each call; the Token argument keeps direct construction inside the class.
std::shared_ptr<RPCPacketCallDefinitions> RPCPacketCallDefinitions::make() {
  return std::make_shared<RPCPacketCallDefinitions>(Token{});
}

std::shared_ptr<RPCPacket> RPCPacketCallDefinitions::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
