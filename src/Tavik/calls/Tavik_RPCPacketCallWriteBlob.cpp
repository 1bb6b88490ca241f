/*
 * Carries one blob write: the target blob id, the bytes and the offset. The stream holds them in
 * that order, and read hands them to make in the same order. A change to write needs the same
 * change in read, or the fields after it are misread.
 */
#include "Tavik_RPCPacketCallWriteBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallWriteBlob::PacketId = UUId::parse("52554730-81dc-486e-954b-44d0794d1717");

RPCPacketCallWriteBlob::RPCPacketCallWriteBlob(Token, const BlobId &blobId, Blob data,
                                               unsigned long long offset)
    : RPCPacket(PacketId, "CallWriteBlob"), _blobId(blobId), _data(std::move(data)), _offset(offset) {}

std::shared_ptr<RPCPacketCallWriteBlob> RPCPacketCallWriteBlob::make(const BlobId &blobId, Blob data,
                                                                     unsigned long long offset) {
  return std::make_shared<RPCPacketCallWriteBlob>(Token{}, blobId, std::move(data), offset);
}

std::shared_ptr<RPCPacket> RPCPacketCallWriteBlob::read(const std::shared_ptr<StreamReading> &stream) {
  // The three locals fix the order of the reads; as nested arguments of make they could run in
  // another order.
  const auto blobId = stream->readBlobId();
  auto data = stream->readBlob();
  const auto offset = stream->readUInt64();
  return make(blobId, std::move(data), offset);
}

void RPCPacketCallWriteBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
  stream->writeBlob(_data);
  stream->writeUInt64(_offset);
}

std::string RPCPacketCallWriteBlob::representation() const {
  // Passes on the number of bytes, not the bytes, so the log text does not carry the data.
  return blobIORepresentation(_blobId, _data.size(), _offset);
}

} // namespace Tavik
