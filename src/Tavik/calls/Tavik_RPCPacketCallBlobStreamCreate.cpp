/*
 * Announces a blob by layout and total size, with none of its bytes in the packet. The layout goes
 * through the stream helpers, the size straight through the stream, and both directions keep the
 * layout first.
 */
#include "Tavik_RPCPacketCallBlobStreamCreate.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallBlobStreamCreate::PacketId = UUId::parse("2e082567-667f-4aff-8bf5-acb870ba7fac");

RPCPacketCallBlobStreamCreate::RPCPacketCallBlobStreamCreate(Token, const BlobLayout &blobLayout,
                                                             unsigned long long size)
    : RPCPacket(PacketId, "CallBlobStreamCreate"), _blobLayout(blobLayout), _size(size) {}

std::shared_ptr<RPCPacketCallBlobStreamCreate>
RPCPacketCallBlobStreamCreate::make(const BlobLayout &blobLayout, unsigned long long size) {
  return std::make_shared<RPCPacketCallBlobStreamCreate>(Token{}, blobLayout, size);
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobStreamCreate::read(const std::shared_ptr<StreamReading> &stream) {
  // Decoded into a local before the size, since nested in the call to make the two reads might run
  // in reverse.
  const auto blobLayout = StreamReadingHelper::readBlobLayout(stream);
  const auto size = stream->readUInt64();
  return make(blobLayout, size);
}

void RPCPacketCallBlobStreamCreate::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeBlobLayout(_blobLayout, stream);
  // The size is sent as given; it is not compared with the layout here.
  stream->writeUInt64(_size);
}

std::string RPCPacketCallBlobStreamCreate::representation() const {
  return blobCreateRepresentation(_blobLayout, _size);
}

} // namespace Tavik
