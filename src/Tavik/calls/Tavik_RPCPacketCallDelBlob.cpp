/*
 * Carries the id of one blob, written and read as the only field of the packet.
 */
#include "Tavik_RPCPacketCallDelBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

// The constructor hands this static to the base, so a packet built by another static's initializer
// could see it before it is parsed.
const UUId RPCPacketCallDelBlob::PacketId = UUId::parse("35c18953-7e46-49d7-9412-2497d9ba8c38");

RPCPacketCallDelBlob::RPCPacketCallDelBlob(Token, const BlobId &blobId)
    : RPCPacket(PacketId, "CallDelBlob"), _blobId(blobId) {}

std::shared_ptr<RPCPacketCallDelBlob> RPCPacketCallDelBlob::make(const BlobId &blobId) {
  return std::make_shared<RPCPacketCallDelBlob>(Token{}, blobId);
}

std::shared_ptr<RPCPacket> RPCPacketCallDelBlob::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBlobId());
}

void RPCPacketCallDelBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
}

std::string RPCPacketCallDelBlob::representation() const { return hexStringRepresentation(_blobId); }

} // namespace Tavik
