/*
 * Carries a blob's info as the answer of a call, leaving the record's layout to the paired stream
 * helpers.
 */
#include "Tavik_RPCPacketReturnBlobInfo.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnBlobInfo::PacketId = UUId::parse("9ae34674-7127-4dc3-9de1-d3ad9f5a3945");

RPCPacketReturnBlobInfo::RPCPacketReturnBlobInfo(Token, std::shared_ptr<BlobInfo> value)
    : RPCPacket(PacketId, "ReturnBlobInfo"), _value(std::move(value)) {}

// The packet shares the record with the caller instead of copying it, so a change made before
// write is what gets sent.
std::shared_ptr<RPCPacketReturnBlobInfo> RPCPacketReturnBlobInfo::make(std::shared_ptr<BlobInfo> value) {
  return std::make_shared<RPCPacketReturnBlobInfo>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnBlobInfo::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readBlobInfo(stream));
}

// A null _value is handed to the helper unchecked.
void RPCPacketReturnBlobInfo::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeBlobInfo(_value, stream);
}

} // namespace Tavik
