/*
 * Defines a bodiless call for the head commits, identified by packet id and name.
 */
#include "Tavik_RPCPacketCallHeadCommitIds.h"

namespace Tavik {

const UUId RPCPacketCallHeadCommitIds::PacketId = UUId::parse("29bf7ed0-f9d7-4ba9-b099-6d93f424cc22");

// The packet's name is CallCommitHeadIds, a different word order from the class, so search for
// that spelling.
RPCPacketCallHeadCommitIds::RPCPacketCallHeadCommitIds(Token) : RPCPacket(PacketId, "CallCommitHeadIds") {}

std::shared_ptr<RPCPacketCallHeadCommitIds> RPCPacketCallHeadCommitIds::make() {
  return std::make_shared<RPCPacketCallHeadCommitIds>(Token{});
}

std::shared_ptr<RPCPacket> RPCPacketCallHeadCommitIds::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
