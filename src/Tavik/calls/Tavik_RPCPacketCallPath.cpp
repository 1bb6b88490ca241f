/*
 * Defines the bodiless call for the path; the request has only its id and name to carry.
 */
#include "Tavik_RPCPacketCallPath.h"

namespace Tavik {

const UUId RPCPacketCallPath::PacketId = UUId::parse("370d2c1b-5281-44ef-98ae-8152f62e50c6");

RPCPacketCallPath::RPCPacketCallPath(Token) : RPCPacket(PacketId, "CallPath") {}

std::shared_ptr<RPCPacketCallPath> RPCPacketCallPath::make() {
  return std::make_shared<RPCPacketCallPath>(Token{});
}

// Nothing is read, so the stream's position is unchanged.
std::shared_ptr<RPCPacket> RPCPacketCallPath::read(const std::shared_ptr<StreamReading> &) { return make(); }

} // namespace Tavik
