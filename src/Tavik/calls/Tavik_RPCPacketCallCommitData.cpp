/*
 * Requests one commit by id, with that id as the sole field; write and read must keep using the
 * stream's matching commit id calls.
 */
#include "Tavik_RPCPacketCallCommitData.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallCommitData::PacketId = UUId::parse("d50b10a1-28d1-4461-bdac-61569b5c5e8b");

RPCPacketCallCommitData::RPCPacketCallCommitData(Token, const CommitId &commitId)
    : RPCPacket(PacketId, "CallCommitData"), _commitId(commitId) {}

std::shared_ptr<RPCPacketCallCommitData> RPCPacketCallCommitData::make(const CommitId &commitId) {
  return std::make_shared<RPCPacketCallCommitData>(Token{}, commitId);
}

// The result is typed as the base packet, so commitId() is reachable after a downcast.
std::shared_ptr<RPCPacket> RPCPacketCallCommitData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readCommitId());
}

void RPCPacketCallCommitData::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeCommitId(_commitId);
}

std::string RPCPacketCallCommitData::representation() const { return hexStringRepresentation(_commitId); }

} // namespace Tavik
