/*
 * Asks about the nephews of one commit, whose id is the only field. The packet keeps its own copy
 * of that id.
 */
#include "Tavik_RPCPacketCallNephewCommitIds.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallNephewCommitIds::PacketId = UUId::parse("31916f86-d3e3-4b08-b1a6-9b3ed7b5b899");

RPCPacketCallNephewCommitIds::RPCPacketCallNephewCommitIds(Token, const CommitId &commitId)
    : RPCPacket(PacketId, "CallNephewCommitIds"), _commitId(commitId) {}

std::shared_ptr<RPCPacketCallNephewCommitIds> RPCPacketCallNephewCommitIds::make(const CommitId &commitId) {
  return std::make_shared<RPCPacketCallNephewCommitIds>(Token{}, commitId);
}

std::shared_ptr<RPCPacket> RPCPacketCallNephewCommitIds::read(const std::shared_ptr<StreamReading> &stream) {
  // A field added to write must also be read here, at the same position.
  return make(stream->readCommitId());
}

void RPCPacketCallNephewCommitIds::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeCommitId(_commitId);
}

// The text is built from the commit id in hexadecimal by a shared helper.
std::string RPCPacketCallNephewCommitIds::representation() const {
  return hexStringRepresentation(_commitId);
}

} // namespace Tavik
