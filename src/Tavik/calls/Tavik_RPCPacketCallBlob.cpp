/*
 * Carries one blob id as the whole payload: write puts it on the stream, and read takes it off and
 * hands it to make.
 */
#include "Tavik_RPCPacketCallBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallBlob::PacketId = UUId::parse("68422c3c-5687-4613-ba55-858d84db51d7");

RPCPacketCallBlob::RPCPacketCallBlob(Token, const BlobId &blobId)
    : RPCPacket(PacketId, "CallBlob"), _blobId(blobId) {}

std::shared_ptr<RPCPacketCallBlob> RPCPacketCallBlob::make(const BlobId &blobId) {
  return std::make_shared<RPCPacketCallBlob>(Token{}, blobId);
}

// Returns the base type, so a caller needing blobId() has to cast down.
std::shared_ptr<RPCPacket> RPCPacketCallBlob::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBlobId());
}

void RPCPacketCallBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
}

std::string RPCPacketCallBlob::representation() const { return hexStringRepresentation(_blobId); }

} // namespace Tavik
