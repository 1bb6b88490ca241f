/*
 * Describes a blob by id, layout and size without carrying any content, so the packet stays small
 * however large the size is. The fields travel in that order, and read rebuilds the packet through
 * make.
 */
#include "Tavik_RPCPacketCallCreateZeroBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallCreateZeroBlob::PacketId = UUId::parse("cb0e4108-87c8-43a7-9952-0310038a5f68");

RPCPacketCallCreateZeroBlob::RPCPacketCallCreateZeroBlob(Token, const BlobId &blobId,
                                                         const BlobLayout &blobLayout,
                                                         unsigned long long size)
    : RPCPacket(PacketId, "CallCreateZeroBlob"), _blobId(blobId), _blobLayout(blobLayout), _size(size) {}

std::shared_ptr<RPCPacketCallCreateZeroBlob> RPCPacketCallCreateZeroBlob::make(const BlobId &blobId,
                                                                               const BlobLayout &blobLayout,
                                                                               unsigned long long size) {
  // The size is taken as given: zero or a very large value passes through here unchecked, so a
  // limit has to be applied by whoever handles the packet.
  return std::make_shared<RPCPacketCallCreateZeroBlob>(Token{}, blobId, blobLayout, size);
}

std::shared_ptr<RPCPacket> RPCPacketCallCreateZeroBlob::read(const std::shared_ptr<StreamReading> &stream) {
  // Separate statements keep the reads in wire order, which argument evaluation would not
  // guarantee.
  const auto blobId = stream->readBlobId();
  const auto blobLayout = StreamReadingHelper::readBlobLayout(stream);
  const auto size = stream->readUInt64();
  return make(blobId, blobLayout, size);
}

void RPCPacketCallCreateZeroBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
  StreamWritingHelper::writeBlobLayout(_blobLayout, stream);
  stream->writeUInt64(_size);
}

// The requested size stands where the packets with content pass the size of their blob.
std::string RPCPacketCallCreateZeroBlob::representation() const {
  return blobCreateRepresentation(_blobId, _blobLayout, _size);
}

} // namespace Tavik
