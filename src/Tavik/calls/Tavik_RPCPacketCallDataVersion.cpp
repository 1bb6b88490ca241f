/*
 * Packet without fields; the CallDataVersion name and the packet id are the entire request.
 */
#include "Tavik_RPCPacketCallDataVersion.h"

namespace Tavik {

const UUId RPCPacketCallDataVersion::PacketId = UUId::parse("61f9236e-52e5-493c-a0c3-e0d76a492df6");

RPCPacketCallDataVersion::RPCPacketCallDataVersion(Token) : RPCPacket(PacketId, "CallDataVersion") {}

std::shared_ptr<RPCPacketCallDataVersion> RPCPacketCallDataVersion::make() {
  return std::make_shared<RPCPacketCallDataVersion>(Token{});
}

// The parameter is unnamed because nothing is read, yet it keeps the signature shared by the
// decoders.
std::shared_ptr<RPCPacket> RPCPacketCallDataVersion::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
