/*
 * Request without payload, made of a packet id and a name.
 */
#include "Tavik_RPCPacketCallDocumentation.h"

namespace Tavik {

const UUId RPCPacketCallDocumentation::PacketId = UUId::parse("6a82da1c-9ce6-4696-a68f-e5cc53bbdb4c");

RPCPacketCallDocumentation::RPCPacketCallDocumentation(Token) : RPCPacket(PacketId, "CallDocumentation") {}

std::shared_ptr<RPCPacketCallDocumentation> RPCPacketCallDocumentation::make() {
  return std::make_shared<RPCPacketCallDocumentation>(Token{});
}

// Ignores the stream: an empty call has no bytes of its own to take from it.
std::shared_ptr<RPCPacket> RPCPacketCallDocumentation::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
