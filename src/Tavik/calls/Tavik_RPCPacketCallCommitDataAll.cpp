/*
 * Stands for a request over the whole database, hence no id set to send, unlike CallCommitDatas,
 * which lists its commits.
 */
#include "Tavik_RPCPacketCallCommitDataAll.h"

namespace Tavik {

const UUId RPCPacketCallCommitDataAll::PacketId = UUId::parse("738852e8-e797-4385-9bef-1e0c922180b6");

RPCPacketCallCommitDataAll::RPCPacketCallCommitDataAll(Token) : RPCPacket(PacketId, "CallCommitDataAll") {}

std::shared_ptr<RPCPacketCallCommitDataAll> RPCPacketCallCommitDataAll::make() {
  return std::make_shared<RPCPacketCallCommitDataAll>(Token{});
}

std::shared_ptr<RPCPacket> RPCPacketCallCommitDataAll::read(const std::shared_ptr<StreamReading> &) {
  // Nothing is taken from the stream.
  return make();
}

} // namespace Tavik
