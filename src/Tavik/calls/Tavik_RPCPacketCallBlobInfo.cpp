/*
 * Wraps one blob id in a packet; write and read use the matching writeBlobId and readBlobId, so
 * the payload is that id and nothing more.
 */
#include "Tavik_RPCPacketCallBlobInfo.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallBlobInfo::PacketId = UUId::parse("9726c7c8-f7a6-4d62-8a57-14a0bd12d241");

// Copies the id into the packet, so the caller's reference need not outlive the call.
RPCPacketCallBlobInfo::RPCPacketCallBlobInfo(Token, const BlobId &blobId)
    : RPCPacket(PacketId, "CallBlobInfo"), _blobId(blobId) {}

std::shared_ptr<RPCPacketCallBlobInfo> RPCPacketCallBlobInfo::make(const BlobId &blobId) {
  return std::make_shared<RPCPacketCallBlobInfo>(Token{}, blobId);
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobInfo::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBlobId());
}

void RPCPacketCallBlobInfo::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
}

std::string RPCPacketCallBlobInfo::representation() const { return hexStringRepresentation(_blobId); }

} // namespace Tavik
