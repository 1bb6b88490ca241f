/*
 * Carries one blob as the answer of a call; write and read mirror each other with a single blob
 * field.
 */
#include "Tavik_RPCPacketReturnBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

// RPCPacketEncoder writes this id ahead of the fields, so both ends must agree on it.
const UUId RPCPacketReturnBlob::PacketId = UUId::parse("64656673-ea6e-4273-9f2b-1b698302b8b6");

RPCPacketReturnBlob::RPCPacketReturnBlob(Token, Blob value)
    : RPCPacket(PacketId, "ReturnBlob"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnBlob> RPCPacketReturnBlob::make(Blob value) {
  return std::make_shared<RPCPacketReturnBlob>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnBlob::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBlob());
}

void RPCPacketReturnBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlob(_value);
}

// Passes on only the size, which keeps the blob's bytes out of the log text.
std::string RPCPacketReturnBlob::representation() const { return sizeRepresentation(_value.size()); }

} // namespace Tavik
