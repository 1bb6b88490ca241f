/*
 * Carries a single commit id between the two ends of a CallCommitExists request; write and read
 * mirror each other, and both building paths end in make.
 */
#include "Tavik_RPCPacketCallCommitExists.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallCommitExists::PacketId = UUId::parse("534724df-b006-4173-815f-f0e1369bcbfe");

RPCPacketCallCommitExists::RPCPacketCallCommitExists(Token, const CommitId &commitId)
    : RPCPacket(PacketId, "CallCommitExists"), _commitId(commitId) {}

std::shared_ptr<RPCPacketCallCommitExists> RPCPacketCallCommitExists::make(const CommitId &commitId) {
  // Token is private to the class, so although make_shared needs a public constructor, outside
  // code has to come through make.
  return std::make_shared<RPCPacketCallCommitExists>(Token{}, commitId);
}

std::shared_ptr<RPCPacket> RPCPacketCallCommitExists::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readCommitId());
}

void RPCPacketCallCommitExists::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeCommitId(_commitId);
}

std::string RPCPacketCallCommitExists::representation() const { return hexStringRepresentation(_commitId); }

} // namespace Tavik
