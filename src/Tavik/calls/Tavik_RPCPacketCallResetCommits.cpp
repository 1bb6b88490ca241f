/*
 * Defines the bodiless call that resets commits; the packet only names the request and does no
 * resetting itself.
 */
#include "Tavik_RPCPacketCallResetCommits.h"

namespace Tavik {

const UUId RPCPacketCallResetCommits::PacketId = UUId::parse("2a1483c7-d624-461b-80e8-b50e8221ecc4");

RPCPacketCallResetCommits::RPCPacketCallResetCommits(Token) : RPCPacket(PacketId, "CallResetCommits") {}

std::shared_ptr<RPCPacketCallResetCommits> RPCPacketCallResetCommits::make() {
  return std::make_shared<RPCPacketCallResetCommits>(Token{});
}

// With no fields to decode, the stream is ignored.
std::shared_ptr<RPCPacket> RPCPacketCallResetCommits::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
