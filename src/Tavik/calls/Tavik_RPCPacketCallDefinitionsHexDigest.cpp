/*
 * Bare request packet, identified by its packet id alone.
 */
#include "Tavik_RPCPacketCallDefinitionsHexDigest.h"

namespace Tavik {

const UUId RPCPacketCallDefinitionsHexDigest::PacketId = UUId::parse("22fe6e16-6494-4679-b731-f3241301d49e");

RPCPacketCallDefinitionsHexDigest::RPCPacketCallDefinitionsHexDigest(Token)
    : RPCPacket(PacketId, "CallDefinitionsHexDigest") {}

std::shared_ptr<RPCPacketCallDefinitionsHexDigest> RPCPacketCallDefinitionsHexDigest::make() {
  return std::make_shared<RPCPacketCallDefinitionsHexDigest>(Token{});
}

// Returns the base type, as the other decoders do, and goes through make so that decoded and
// locally built packets are the same; the stream stays where it was.
std::shared_ptr<RPCPacket> RPCPacketCallDefinitionsHexDigest::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
