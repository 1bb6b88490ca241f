/*
 * Defines the bodiless call for the last commit id; making and decoding it lead to the same
 * constructor.
 */
#include "Tavik_RPCPacketCallLastCommitId.h"

namespace Tavik {

const UUId RPCPacketCallLastCommitId::PacketId = UUId::parse("695d8da5-7eb2-4c23-92f1-9a4259eb8cb1");

RPCPacketCallLastCommitId::RPCPacketCallLastCommitId(Token) : RPCPacket(PacketId, "CallLastCommitId") {}

std::shared_ptr<RPCPacketCallLastCommitId> RPCPacketCallLastCommitId::make() {
  return std::make_shared<RPCPacketCallLastCommitId>(Token{});
}

// Takes the stream only to match the decoder signature, and reads nothing from it.
std::shared_ptr<RPCPacket> RPCPacketCallLastCommitId::read(const std::shared_ptr<StreamReading> &) {
  return make();
}

} // namespace Tavik
