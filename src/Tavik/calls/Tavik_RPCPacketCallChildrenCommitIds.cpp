/*
 * Asks about one commit: the packet holds a commit id, write sends it and read restores it through
 * make. The answer is no part of this type.
 */
#include "Tavik_RPCPacketCallChildrenCommitIds.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallChildrenCommitIds::PacketId = UUId::parse("47778c09-18f5-4e6e-b62d-c0ed01639e81");

// Token is private to the class, so make is the way in for other code, yet std::make_shared can
// still call this constructor.
RPCPacketCallChildrenCommitIds::RPCPacketCallChildrenCommitIds(Token, const CommitId &commitId)
    : RPCPacket(PacketId, "CallChildrenCommitIds"), _commitId(commitId) {}

std::shared_ptr<RPCPacketCallChildrenCommitIds>
RPCPacketCallChildrenCommitIds::make(const CommitId &commitId) {
  return std::make_shared<RPCPacketCallChildrenCommitIds>(Token{}, commitId);
}

std::shared_ptr<RPCPacket>
RPCPacketCallChildrenCommitIds::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readCommitId());
}

void RPCPacketCallChildrenCommitIds::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeCommitId(_commitId);
}

std::string RPCPacketCallChildrenCommitIds::representation() const {
  return hexStringRepresentation(_commitId);
}

} // namespace Tavik
