/*
 * Packet whose whole payload is one commit id, sent under the CallCommitHeader name; a decoded
 * packet is built by the same make as a fresh one.
 */
#include "Tavik_RPCPacketCallCommitHeader.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallCommitHeader::PacketId = UUId::parse("4490628e-bf12-41da-bf6d-8e0ea8ed931f");

RPCPacketCallCommitHeader::RPCPacketCallCommitHeader(Token, const CommitId &commitId)
    : RPCPacket(PacketId, "CallCommitHeader"), _commitId(commitId) {}

std::shared_ptr<RPCPacketCallCommitHeader> RPCPacketCallCommitHeader::make(const CommitId &commitId) {
  return std::make_shared<RPCPacketCallCommitHeader>(Token{}, commitId);
}

std::shared_ptr<RPCPacket> RPCPacketCallCommitHeader::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readCommitId());
}

// The id goes out bare, with no count or tag from this class, so a change here needs the same
// change in read.
void RPCPacketCallCommitHeader::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeCommitId(_commitId);
}

std::string RPCPacketCallCommitHeader::representation() const { return hexStringRepresentation(_commitId); }

} // namespace Tavik
