/*
 * Carries a set of blob ids as one call packet: make builds it, write puts the set on the stream,
 * and read takes it off again and goes back through make.
 */
#include "Tavik_RPCPacketCallBlobDatas.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallBlobDatas::PacketId = UUId::parse("35b34bef-c28d-40c3-9b95-92141e956987");

RPCPacketCallBlobDatas::RPCPacketCallBlobDatas(Token, std::set<BlobId> blobIds)
    : RPCPacket(PacketId, "CallBlobDatas"), _blobIds(std::move(blobIds)) {}

std::shared_ptr<RPCPacketCallBlobDatas> RPCPacketCallBlobDatas::make(std::set<BlobId> blobIds) {
  return std::make_shared<RPCPacketCallBlobDatas>(Token{}, std::move(blobIds));
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobDatas::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfBlobId(stream));
}

void RPCPacketCallBlobDatas::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfBlobId(_blobIds, stream);
}

// Shows how many ids are held, not which, so two calls for different sets of equal size read
// alike.
std::string RPCPacketCallBlobDatas::representation() const { return countRepresentation(_blobIds.size()); }

} // namespace Tavik
