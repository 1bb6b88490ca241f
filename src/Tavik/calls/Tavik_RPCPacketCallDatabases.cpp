/*
 * Request without arguments, told apart from the other empty calls by its packet id.
 */
#include "Tavik_RPCPacketCallDatabases.h"

namespace Tavik {

const UUId RPCPacketCallDatabases::PacketId = UUId::parse("6f9c1c93-4c7c-417a-a71c-9ea13cad530f");

RPCPacketCallDatabases::RPCPacketCallDatabases(Token) : RPCPacket(PacketId, "CallDatabases") {}

std::shared_ptr<RPCPacketCallDatabases> RPCPacketCallDatabases::make() {
  return std::make_shared<RPCPacketCallDatabases>(Token{});
}

// Consumes no bytes; a field added later must be read here and written in a write override.
std::shared_ptr<RPCPacket> RPCPacketCallDatabases::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
