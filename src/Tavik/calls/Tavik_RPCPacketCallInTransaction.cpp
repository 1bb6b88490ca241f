/*
 * Defines a bodiless call that asks about a transaction; the packet itself holds no transaction
 * state.
 */
#include "Tavik_RPCPacketCallInTransaction.h"

namespace Tavik {

const UUId RPCPacketCallInTransaction::PacketId = UUId::parse("48b1072d-7c9e-4c3a-8615-6d02eb06dac4");

RPCPacketCallInTransaction::RPCPacketCallInTransaction(Token) : RPCPacket(PacketId, "CallInTransaction") {}

std::shared_ptr<RPCPacketCallInTransaction> RPCPacketCallInTransaction::make() {
  return std::make_shared<RPCPacketCallInTransaction>(Token{});
}

// Leaves the stream where it is, and returns a new packet equal in content to one from make.
std::shared_ptr<RPCPacket> RPCPacketCallInTransaction::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
