/*
 * Sends a number n as the size of a blob. make accepts any n; the upper limit is checked when the
 * packet is written, and the blob is built only after that check.
 */
#include "Tavik_RPCPacketCallUploadData.h"

#include "Tavik_Blob.h"
#include "Tavik_RPCMessageErrors.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

#include <utility>

namespace Tavik {

const UUId RPCPacketCallUploadData::PacketId = UUId::parse("612d3514-b175-489a-91a8-d82c6ce9ed13");
const std::string RPCPacketCallUploadData::Component = "Tavik.RPCPacketCallUploadData";

RPCPacketCallUploadData::RPCPacketCallUploadData(Token, unsigned long n)
    : RPCPacket(PacketId, "CallUploadData"), _n(n) {}

std::shared_ptr<RPCPacketCallUploadData> RPCPacketCallUploadData::make(unsigned long n) {
  return std::make_shared<RPCPacketCallUploadData>(Token{}, n);
}

// The blob's content is dropped and its size becomes n, so a whole blob is read to learn one
// number.
std::shared_ptr<RPCPacket> RPCPacketCallUploadData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(static_cast<unsigned long>(stream->readBlob().size()));
}

void RPCPacketCallUploadData::write(const std::shared_ptr<StreamWriting> &stream) const {
  if (_n > MaxSize) {
    throw RPCMessageErrors::sizeExceeded(Component, "write", _n, MaxSize);
  }
  stream->writeBlob(Blob(_n));
}

std::string RPCPacketCallUploadData::representation() const { return sizeRepresentation(_n); }

} // namespace Tavik
