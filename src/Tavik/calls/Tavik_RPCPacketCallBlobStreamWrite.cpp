/*
 * Transports one piece of a blob: stream id, bytes, then offset. The bytes are handed on with
 * std::move from read through make into the packet, which keeps them as its own member.
 */
#include "Tavik_RPCPacketCallBlobStreamWrite.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallBlobStreamWrite::PacketId = UUId::parse("6b2bc841-475f-45f4-8acb-d396eae19be6");

RPCPacketCallBlobStreamWrite::RPCPacketCallBlobStreamWrite(Token, const UUId &streamId, Blob data,
                                                           unsigned long long offset)
    : RPCPacket(PacketId, "CallBlobStreamWrite"), _streamId(streamId), _data(std::move(data)),
      _offset(offset) {}

std::shared_ptr<RPCPacketCallBlobStreamWrite>
RPCPacketCallBlobStreamWrite::make(const UUId &streamId, Blob data, unsigned long long offset) {
  return std::make_shared<RPCPacketCallBlobStreamWrite>(Token{}, streamId, std::move(data), offset);
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobStreamWrite::read(const std::shared_ptr<StreamReading> &stream) {
  const auto streamId = stream->readUUId();
  // Not const, unlike its neighbours, because std::move on a const Blob could not move from it.
  auto data = stream->readBlob();
  const auto offset = stream->readUInt64();
  return make(streamId, std::move(data), offset);
}

void RPCPacketCallBlobStreamWrite::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_streamId);
  // The blob goes between the two other fields, so read must take it off before the offset.
  stream->writeBlob(_data);
  stream->writeUInt64(_offset);
}

std::string RPCPacketCallBlobStreamWrite::representation() const {
  // Shows the byte count instead of the contents; 512 bytes at offset 1024 give "size=512,
  // offset=1024".
  return name() + "(streamId=" + _streamId.curlyBracedGuidString() +
         ", size=" + std::to_string(_data.size()) + ", offset=" + std::to_string(_offset) + ")";
}

} // namespace Tavik
