/*
 * Carries blob statistics as the answer of a call; the stream helpers own the field layout, so a
 * change to one needs the matching change to the other.
 */
#include "Tavik_RPCPacketReturnBlobStatistics.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnBlobStatistics::PacketId = UUId::parse("0601d135-c3d8-485c-9db9-83a588286b49");

RPCPacketReturnBlobStatistics::RPCPacketReturnBlobStatistics(Token, std::shared_ptr<BlobStatistics> value)
    : RPCPacket(PacketId, "ReturnBlobStatistics"), _value(std::move(value)) {}

// Only the pointer is moved in, so the statistics stay shared with any other holder.
std::shared_ptr<RPCPacketReturnBlobStatistics>
RPCPacketReturnBlobStatistics::make(std::shared_ptr<BlobStatistics> value) {
  return std::make_shared<RPCPacketReturnBlobStatistics>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnBlobStatistics::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readBlobStatistics(stream));
}

// A null _value reaches the helper as it is, with no check here.
void RPCPacketReturnBlobStatistics::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeBlobStatistics(_value, stream);
}

} // namespace Tavik
