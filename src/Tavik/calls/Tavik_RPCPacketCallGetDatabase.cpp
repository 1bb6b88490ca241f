/*
 * Defines a call without a body, told apart from the other bodiless calls by its packet id and
 * name.
 */
#include "Tavik_RPCPacketCallGetDatabase.h"

namespace Tavik {

const UUId RPCPacketCallGetDatabase::PacketId = UUId::parse("f32fae45-e777-41c9-bead-5472b3f85fbc");

RPCPacketCallGetDatabase::RPCPacketCallGetDatabase(Token) : RPCPacket(PacketId, "CallGetDatabase") {}

std::shared_ptr<RPCPacketCallGetDatabase> RPCPacketCallGetDatabase::make() {
  return std::make_shared<RPCPacketCallGetDatabase>(Token{});
}

// The parameter is unnamed because there is nothing to decode from the stream.
std::shared_ptr<RPCPacket> RPCPacketCallGetDatabase::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
