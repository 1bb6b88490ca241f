/*
 * A packet that is complete with its id and name alone.
 */
#include "Tavik_RPCPacketCallUnsetDatabase.h"

namespace Tavik {

const UUId RPCPacketCallUnsetDatabase::PacketId = UUId::parse("95fcabf3-02e7-425c-88d9-c52f5e22dbd2");

RPCPacketCallUnsetDatabase::RPCPacketCallUnsetDatabase(Token) : RPCPacket(PacketId, "CallUnsetDatabase") {}

std::shared_ptr<RPCPacketCallUnsetDatabase> RPCPacketCallUnsetDatabase::make() {
  return std::make_shared<RPCPacketCallUnsetDatabase>(Token{});
}

// The stream is unnamed because no field is read; the parameter keeps the signature that the other
// decoders have.
std::shared_ptr<RPCPacket> RPCPacketCallUnsetDatabase::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
