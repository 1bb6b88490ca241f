/*
 * Defines the bodiless rollback call; it names no transaction, since there is no field for one.
 */
#include "Tavik_RPCPacketCallRollback.h"

namespace Tavik {

const UUId RPCPacketCallRollback::PacketId = UUId::parse("07643e11-5878-4b71-b315-4aa4c1396cfa");

RPCPacketCallRollback::RPCPacketCallRollback(Token) : RPCPacket(PacketId, "CallRollback") {}

std::shared_ptr<RPCPacketCallRollback> RPCPacketCallRollback::make() {
  return std::make_shared<RPCPacketCallRollback>(Token{});
}

// Returns a new packet and leaves the stream unread.
std::shared_ptr<RPCPacket> RPCPacketCallRollback::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
