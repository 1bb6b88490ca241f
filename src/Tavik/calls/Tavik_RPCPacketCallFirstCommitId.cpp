/*
 * Defines a call that consists of its packet id and name alone; decoding just makes a new packet.
 */
#include "Tavik_RPCPacketCallFirstCommitId.h"

namespace Tavik {

const UUId RPCPacketCallFirstCommitId::PacketId = UUId::parse("9be03670-6a0f-45d3-a21b-508e7ce17292");

RPCPacketCallFirstCommitId::RPCPacketCallFirstCommitId(Token) : RPCPacket(PacketId, "CallFirstCommitId") {}

std::shared_ptr<RPCPacketCallFirstCommitId> RPCPacketCallFirstCommitId::make() {
  return std::make_shared<RPCPacketCallFirstCommitId>(Token{});
}

// The stream stays unread: with no fields, consuming bytes here would take data that belongs to
// something else.
std::shared_ptr<RPCPacket> RPCPacketCallFirstCommitId::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
