/*
 * Carries a blob's layout and bytes. The blob is moved from the decoder through make into the
 * packet, while the layout is passed by reference and copied into its field.
 */
#include "Tavik_RPCPacketCallCreateBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallCreateBlob::PacketId = UUId::parse("b1ac4163-44f1-4a34-bb71-05e6192c2dc3");

RPCPacketCallCreateBlob::RPCPacketCallCreateBlob(Token, const BlobLayout &blobLayout, Blob blob)
    : RPCPacket(PacketId, "CallCreateBlob"), _blobLayout(blobLayout), _blob(std::move(blob)) {}

std::shared_ptr<RPCPacketCallCreateBlob> RPCPacketCallCreateBlob::make(const BlobLayout &blobLayout,
                                                                       Blob blob) {
  return std::make_shared<RPCPacketCallCreateBlob>(Token{}, blobLayout, std::move(blob));
}

std::shared_ptr<RPCPacket> RPCPacketCallCreateBlob::read(const std::shared_ptr<StreamReading> &stream) {
  // Layout and blob are read in separate statements because C++ leaves the evaluation order of
  // function arguments unspecified; nested in the make call, the two reads could happen in the
  // wrong order.
  const auto blobLayout = StreamReadingHelper::readBlobLayout(stream);
  auto blob = stream->readBlob();
  return make(blobLayout, std::move(blob));
}

void RPCPacketCallCreateBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeBlobLayout(_blobLayout, stream);
  stream->writeBlob(_blob);
}

// Passes the blob's size, not its content.
std::string RPCPacketCallCreateBlob::representation() const {
  return blobCreateRepresentation(_blobLayout, _blob.size());
}

} // namespace Tavik
