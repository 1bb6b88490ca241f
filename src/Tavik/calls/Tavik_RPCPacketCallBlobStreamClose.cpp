/*
 * Ties a stream id to a blob id in one packet. The two travel as stream id, then blob id, and
 * neither is checked here against the other.
 */
#include "Tavik_RPCPacketCallBlobStreamClose.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallBlobStreamClose::PacketId = UUId::parse("b1357c29-31e8-4d97-b375-6964b1d0c9fa");

RPCPacketCallBlobStreamClose::RPCPacketCallBlobStreamClose(Token, const UUId &streamId, const BlobId &blobId)
    : RPCPacket(PacketId, "CallBlobStreamClose"), _streamId(streamId), _blobId(blobId) {}

std::shared_ptr<RPCPacketCallBlobStreamClose> RPCPacketCallBlobStreamClose::make(const UUId &streamId,
                                                                                 const BlobId &blobId) {
  return std::make_shared<RPCPacketCallBlobStreamClose>(Token{}, streamId, blobId);
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobStreamClose::read(const std::shared_ptr<StreamReading> &stream) {
  // The reads are separate statements because C++ leaves the evaluation order of function
  // arguments open, and the stream id has to come off first.
  const auto streamId = stream->readUUId();
  const auto blobId = stream->readBlobId();
  return make(streamId, blobId);
}

void RPCPacketCallBlobStreamClose::write(const std::shared_ptr<StreamWriting> &stream) const {
  // Swapping these two lines requires the same swap in read.
  stream->writeUUId(_streamId);
  stream->writeBlobId(_blobId);
}

std::string RPCPacketCallBlobStreamClose::representation() const {
  return name() + "(streamId=" + _streamId.curlyBracedGuidString() + ", blobId=" + _blobId.hexString() + ")";
}

} // namespace Tavik
