/*
 * Carries several blob records in one packet, delegating the encoding of the whole vector to the
 * stream helpers.
 */
#include "Tavik_RPCPacketCallCreateBlobs.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallCreateBlobs::PacketId = UUId::parse("fabdf065-e34e-4481-84c4-db1c89d4a917");

RPCPacketCallCreateBlobs::RPCPacketCallCreateBlobs(Token, std::vector<std::shared_ptr<BlobData>> blobDatas)
    : RPCPacket(PacketId, "CallCreateBlobs"), _blobDatas(std::move(blobDatas)) {}

// Moving the vector hands over the pointers without copying the records: a caller that keeps its
// own shared_ptr still shares the BlobData with the packet. Order and duplicates are kept, and an
// empty vector is accepted.
std::shared_ptr<RPCPacketCallCreateBlobs>
RPCPacketCallCreateBlobs::make(std::vector<std::shared_ptr<BlobData>> blobDatas) {
  return std::make_shared<RPCPacketCallCreateBlobs>(Token{}, std::move(blobDatas));
}

std::shared_ptr<RPCPacket> RPCPacketCallCreateBlobs::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readVectorOfBlobData(stream));
}

void RPCPacketCallCreateBlobs::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeVectorOfBlobData(_blobDatas, stream);
}

// Counts entries, not bytes.
std::string RPCPacketCallCreateBlobs::representation() const {
  return countRepresentation(_blobDatas.size());
}

} // namespace Tavik
