/*
 * Holds the blob ids of one call and passes them over a stream as a set, so an id cannot occur
 * twice and the order in which ids were added is not kept.
 */
#include "Tavik_RPCPacketCallUnknownBlobIds.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallUnknownBlobIds::PacketId = UUId::parse("56f20d5f-bf61-4dea-abf2-398fdac2ed58");

RPCPacketCallUnknownBlobIds::RPCPacketCallUnknownBlobIds(Token, std::set<BlobId> blobIds)
    : RPCPacket(PacketId, "CallUnknownBlobIds"), _blobIds(std::move(blobIds)) {}

std::shared_ptr<RPCPacketCallUnknownBlobIds> RPCPacketCallUnknownBlobIds::make(std::set<BlobId> blobIds) {
  return std::make_shared<RPCPacketCallUnknownBlobIds>(Token{}, std::move(blobIds));
}

// Static and typed as the base packet, so that RPCProtocols can register it as a decoder beside
// those of other packet kinds.
std::shared_ptr<RPCPacket> RPCPacketCallUnknownBlobIds::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfBlobId(stream));
}

void RPCPacketCallUnknownBlobIds::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfBlobId(_blobIds, stream);
}

std::string RPCPacketCallUnknownBlobIds::representation() const {
  return countRepresentation(_blobIds.size());
}

} // namespace Tavik
