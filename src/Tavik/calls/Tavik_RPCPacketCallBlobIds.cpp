/*
 * Defines a request without fields, so make needs no arguments.
 */
#include "Tavik_RPCPacketCallBlobIds.h"

namespace Tavik {

const UUId RPCPacketCallBlobIds::PacketId = UUId::parse("5d5d26d7-3f82-4bbb-9255-b59e93077d65");

RPCPacketCallBlobIds::RPCPacketCallBlobIds(Token) : RPCPacket(PacketId, "CallBlobIds") {}

std::shared_ptr<RPCPacketCallBlobIds> RPCPacketCallBlobIds::make() {
  return std::make_shared<RPCPacketCallBlobIds>(Token{});
}

// The parameter stays unnamed because nothing is read, so the stream position is left unchanged.
std::shared_ptr<RPCPacket> RPCPacketCallBlobIds::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
