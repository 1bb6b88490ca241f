/*
 * Carries a blob together with an id chosen before the call, so the wire order is id, layout,
 * bytes. Both building paths, sending and decoding, meet in make, which moves the bytes on to the
 * constructor.
 */
#include "Tavik_RPCPacketCallCreateBlobWithId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallCreateBlobWithId::PacketId = UUId::parse("582ad65a-c637-4d28-8583-de843c0105d4");

RPCPacketCallCreateBlobWithId::RPCPacketCallCreateBlobWithId(Token, const BlobId &blobId,
                                                             const BlobLayout &blobLayout, Blob blob)
    : RPCPacket(PacketId, "CallCreateBlobWithId"), _blobId(blobId), _blobLayout(blobLayout),
      _blob(std::move(blob)) {}

std::shared_ptr<RPCPacketCallCreateBlobWithId>
RPCPacketCallCreateBlobWithId::make(const BlobId &blobId, const BlobLayout &blobLayout, Blob blob) {
  return std::make_shared<RPCPacketCallCreateBlobWithId>(Token{}, blobId, blobLayout, std::move(blob));
}

std::shared_ptr<RPCPacket> RPCPacketCallCreateBlobWithId::read(const std::shared_ptr<StreamReading> &stream) {
  // Each field is read in its own statement to fix the order; as arguments of one call, the three
  // reads could run in any order and decode the wrong bytes.
  const auto blobId = stream->readBlobId();
  const auto blobLayout = StreamReadingHelper::readBlobLayout(stream);
  auto blob = stream->readBlob();
  return make(blobId, blobLayout, std::move(blob));
}

// Any field added or moved here must be added or moved at the same place in read.
void RPCPacketCallCreateBlobWithId::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_blobId);
  StreamWritingHelper::writeBlobLayout(_blobLayout, stream);
  stream->writeBlob(_blob);
}

std::string RPCPacketCallCreateBlobWithId::representation() const {
  return blobCreateRepresentation(_blobId, _blobLayout, _blob.size());
}

} // namespace Tavik
