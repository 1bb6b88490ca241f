/*
 * Carries one blob id as the whole body of the call, written and read back by the matching stream
 * methods.
 */
#include "Tavik_RPCPacketCallFreezeBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallFreezeBlob::PacketId = UUId::parse("8a55f1bc-46c6-4116-a539-95c846518a3d");

RPCPacketCallFreezeBlob::RPCPacketCallFreezeBlob(Token, const BlobId &blobId)
    : RPCPacket(PacketId, "CallFreezeBlob"), _blobId(blobId) {}

std::shared_ptr<RPCPacketCallFreezeBlob> RPCPacketCallFreezeBlob::make(const BlobId &blobId) {
  // make_shared needs a public constructor; the private Token type keeps outside code on make.
  return std::make_shared<RPCPacketCallFreezeBlob>(Token{}, blobId);
}

std::shared_ptr<RPCPacket> RPCPacketCallFreezeBlob::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBlobId());
}

void RPCPacketCallFreezeBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
}

std::string RPCPacketCallFreezeBlob::representation() const {
  // The text has the form CallFreezeBlob(blobId=...), with the id in hexadecimal.
  return name() + "(blobId=" + _blobId.hexString() + ")";
}

} // namespace Tavik
