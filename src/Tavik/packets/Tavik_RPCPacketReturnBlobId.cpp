/*
 * Carries one blob id as the answer of a call, written and read back as a single field.
 */
#include "Tavik_RPCPacketReturnBlobId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketReturnBlobId::PacketId = UUId::parse("d55d6446-5450-489d-b4fd-6cce84763efd");

// The constructor is public because make_shared has to reach it; the private Token keeps outside
// code going through make.
RPCPacketReturnBlobId::RPCPacketReturnBlobId(Token, const BlobId &value)
    : RPCPacket(PacketId, "ReturnBlobId"), _value(value) {}

std::shared_ptr<RPCPacketReturnBlobId> RPCPacketReturnBlobId::make(const BlobId &value) {
  return std::make_shared<RPCPacketReturnBlobId>(Token{}, value);
}

std::shared_ptr<RPCPacket> RPCPacketReturnBlobId::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBlobId());
}

void RPCPacketReturnBlobId::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlobId(_value);
}

// Unlike a blob answer, the log text is built from the value itself.
std::string RPCPacketReturnBlobId::representation() const { return hexStringRepresentation(_value); }

} // namespace Tavik
