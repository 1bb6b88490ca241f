/*
 * Packet whose only content, the number n, travels as the length of a blob: write sends a blob of
 * n bytes and read keeps just the size it finds.
 */
#include "Tavik_RPCPacketCallDownloadData.h"

#include "Tavik_Blob.h"
#include "Tavik_RPCMessageErrors.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

#include <utility>

namespace Tavik {

const UUId RPCPacketCallDownloadData::PacketId = UUId::parse("20d3e400-612d-48bf-a929-a1d3c24d6f2c");
const std::string RPCPacketCallDownloadData::Component = "Tavik.RPCPacketCallDownloadData";

RPCPacketCallDownloadData::RPCPacketCallDownloadData(Token, unsigned long n)
    : RPCPacket(PacketId, "CallDownloadData"), _n(n) {}

std::shared_ptr<RPCPacketCallDownloadData> RPCPacketCallDownloadData::make(unsigned long n) {
  return std::make_shared<RPCPacketCallDownloadData>(Token{}, n);
}

std::shared_ptr<RPCPacket> RPCPacketCallDownloadData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(static_cast<unsigned long>(stream->readBlob().size()));
}

void RPCPacketCallDownloadData::write(const std::shared_ptr<StreamWriting> &stream) const {
  // 2147483612 itself passes and 2147483613 throws. The 35 bytes of heads bring the largest frame
  // to 2147483647, the top of a signed 32-bit integer.
  if (_n > MaxSize) {
    throw RPCMessageErrors::sizeExceeded(Component, "write", _n, MaxSize);
  }
  stream->writeBlob(Blob(_n));
}

std::string RPCPacketCallDownloadData::representation() const { return sizeRepresentation(_n); }

} // namespace Tavik
