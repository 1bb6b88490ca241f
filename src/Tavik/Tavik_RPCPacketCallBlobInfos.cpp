/*
 * Holds a set of blob ids for one call; the set is all that write and read handle, each with one
 * helper call, and the two helpers must stay a matching pair.
 */
#include "Tavik_RPCPacketCallBlobInfos.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallBlobInfos::PacketId = UUId::parse("737a7dd1-9e8a-41ef-8e20-087e70d2aef0");

RPCPacketCallBlobInfos::RPCPacketCallBlobInfos(Token, std::set<BlobId> blobIds)
    : RPCPacket(PacketId, "CallBlobInfos"), _blobIds(std::move(blobIds)) {}

// The set comes in by value and is moved on into the member, so a caller that moves its set in
// pays for no copy.
std::shared_ptr<RPCPacketCallBlobInfos> RPCPacketCallBlobInfos::make(std::set<BlobId> blobIds) {
  return std::make_shared<RPCPacketCallBlobInfos>(Token{}, std::move(blobIds));
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobInfos::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfBlobId(stream));
}

void RPCPacketCallBlobInfos::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfBlobId(_blobIds, stream);
}

std::string RPCPacketCallBlobInfos::representation() const { return countRepresentation(_blobIds.size()); }

} // namespace Tavik
