/*
 * Names one stream by its UUId, which is the entire payload, so write and read make one stream
 * call apiece.
 */
#include "Tavik_RPCPacketCallBlobStreamDelete.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallBlobStreamDelete::PacketId = UUId::parse("59846c5f-2689-4283-8f27-6632f5f1398f");

// Keeps a copy of the id, so the packet stays valid after the caller's UUId is gone.
RPCPacketCallBlobStreamDelete::RPCPacketCallBlobStreamDelete(Token, const UUId &streamId)
    : RPCPacket(PacketId, "CallBlobStreamDelete"), _streamId(streamId) {}

std::shared_ptr<RPCPacketCallBlobStreamDelete> RPCPacketCallBlobStreamDelete::make(const UUId &streamId) {
  return std::make_shared<RPCPacketCallBlobStreamDelete>(Token{}, streamId);
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobStreamDelete::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readUUId());
}

void RPCPacketCallBlobStreamDelete::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_streamId);
}

std::string RPCPacketCallBlobStreamDelete::representation() const {
  // The id is printed in braces, as in the close and write packets.
  return name() + "(streamId=" + _streamId.curlyBracedGuidString() + ")";
}

} // namespace Tavik
