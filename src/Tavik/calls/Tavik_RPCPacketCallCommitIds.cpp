/*
 * Request packet without payload: its packet id and name are all that set it apart.
 */
#include "Tavik_RPCPacketCallCommitIds.h"

namespace Tavik {

const UUId RPCPacketCallCommitIds::PacketId = UUId::parse("1eae023a-2386-4ab7-be24-fa9afac3f3a1");

RPCPacketCallCommitIds::RPCPacketCallCommitIds(Token) : RPCPacket(PacketId, "CallCommitIds") {}

std::shared_ptr<RPCPacketCallCommitIds> RPCPacketCallCommitIds::make() {
  return std::make_shared<RPCPacketCallCommitIds>(Token{});
}

// Leaves the stream untouched, since the call has nothing to decode.
std::shared_ptr<RPCPacket> RPCPacketCallCommitIds::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
