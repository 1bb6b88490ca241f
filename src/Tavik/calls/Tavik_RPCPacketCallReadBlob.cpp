/*
 * Describes a range of a blob to be read: blob id, byte count, then offset. The range is not
 * checked against the blob here.
 */
#include "Tavik_RPCPacketCallReadBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallReadBlob::PacketId = UUId::parse("33662ad9-ec6b-4cf1-a480-8af4fd02e77b");

RPCPacketCallReadBlob::RPCPacketCallReadBlob(Token, const BlobId &blobId, unsigned long long size,
                                             unsigned long long offset)
    : RPCPacket(PacketId, "CallReadBlob"), _blobId(blobId), _size(size), _offset(offset) {}

std::shared_ptr<RPCPacketCallReadBlob>
RPCPacketCallReadBlob::make(const BlobId &blobId, unsigned long long size, unsigned long long offset) {
  return std::make_shared<RPCPacketCallReadBlob>(Token{}, blobId, size, offset);
}

std::shared_ptr<RPCPacket> RPCPacketCallReadBlob::read(const std::shared_ptr<StreamReading> &stream) {
  // Separate statements fix the reading order; as arguments of one call, the reads could run in
  // any order. Size and offset have the same type, so a swap would go unnoticed: 16 bytes at
  // offset 4096 would become 4096 bytes at offset 16.
  const auto blobId = stream->readBlobId();
  const auto size = stream->readUInt64();
  const auto offset = stream->readUInt64();
  return make(blobId, size, offset);
}

void RPCPacketCallReadBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
  stream->writeUInt64(_size);
  stream->writeUInt64(_offset);
}

std::string RPCPacketCallReadBlob::representation() const {
  return blobIORepresentation(_blobId, _size, _offset);
}

} // namespace Tavik
