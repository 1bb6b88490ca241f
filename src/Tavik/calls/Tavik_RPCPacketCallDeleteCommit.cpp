/*
 * Carries the id of one commit for the CallDeleteCommit request, with make as the common end of
 * the sending and decoding paths.
 */
#include "Tavik_RPCPacketCallDeleteCommit.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallDeleteCommit::PacketId = UUId::parse("2be08c62-343b-478c-b59b-4b6e5c754fc9");

RPCPacketCallDeleteCommit::RPCPacketCallDeleteCommit(Token, const CommitId &commitId)
    : RPCPacket(PacketId, "CallDeleteCommit"), _commitId(commitId) {}

std::shared_ptr<RPCPacketCallDeleteCommit> RPCPacketCallDeleteCommit::make(const CommitId &commitId) {
  return std::make_shared<RPCPacketCallDeleteCommit>(Token{}, commitId);
}

// Returns the packet as its base type, so the receiver has to tell the kind, for instance by
// packet id, before it can use commitId.
std::shared_ptr<RPCPacket> RPCPacketCallDeleteCommit::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readCommitId());
}

void RPCPacketCallDeleteCommit::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeCommitId(_commitId);
}

std::string RPCPacketCallDeleteCommit::representation() const { return hexStringRepresentation(_commitId); }

} // namespace Tavik
