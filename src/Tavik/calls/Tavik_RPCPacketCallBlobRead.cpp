/*
 * Sends a signed row id followed by an unsigned 64-bit byte count, and rebuilds the packet from
 * them in the same order.
 */
#include "Tavik_RPCPacketCallBlobRead.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallBlobRead::PacketId = UUId::parse("35a21530-bc00-43b0-a838-8dd9c8447d32");

RPCPacketCallBlobRead::RPCPacketCallBlobRead(Token, long long rowId, unsigned long long size)
    : RPCPacket(PacketId, "CallBlobRead"), _rowId(rowId), _size(size) {}

std::shared_ptr<RPCPacketCallBlobRead> RPCPacketCallBlobRead::make(long long rowId, unsigned long long size) {
  return std::make_shared<RPCPacketCallBlobRead>(Token{}, rowId, size);
}

std::shared_ptr<RPCPacket> RPCPacketCallBlobRead::read(const std::shared_ptr<StreamReading> &stream) {
  // Named locals fix the order of the reads; as arguments of make they could be evaluated in
  // either order.
  const auto rowId = stream->readInt64();
  const auto size = stream->readUInt64();
  return make(rowId, size);
}

void RPCPacketCallBlobRead::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeInt64(_rowId);
  stream->writeUInt64(_size);
}

// For row id 7 and size 4096 the text after the name is "(rowId=7, size=4096)".
std::string RPCPacketCallBlobRead::representation() const {
  return name() + "(rowId=" + std::to_string(_rowId) + ", size=" + std::to_string(_size) + ")";
}

} // namespace Tavik
