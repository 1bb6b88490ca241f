/*
 * Signals a commit without fields of its own: no transaction mode or commit id is stored, and read
 * ignores the stream.
 */
#include "Tavik_RPCPacketCallCommit.h"

namespace Tavik {

const UUId RPCPacketCallCommit::PacketId = UUId::parse("8481378c-8031-44ec-bfa5-6a5278bc6f04");

RPCPacketCallCommit::RPCPacketCallCommit(Token) : RPCPacket(PacketId, "CallCommit") {}

std::shared_ptr<RPCPacketCallCommit> RPCPacketCallCommit::make() {
  return std::make_shared<RPCPacketCallCommit>(Token{});
}

std::shared_ptr<RPCPacket> RPCPacketCallCommit::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
