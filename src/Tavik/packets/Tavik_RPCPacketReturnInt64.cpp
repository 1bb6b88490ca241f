/*
 * Carries one signed 64-bit integer as the answer of a call, sent as a single field.
 */
#include "Tavik_RPCPacketReturnInt64.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketReturnInt64::PacketId = UUId::parse("62ae3b93-a530-43cc-a63d-aeaa528ad52d");

RPCPacketReturnInt64::RPCPacketReturnInt64(Token, int64_t value)
    : RPCPacket(PacketId, "ReturnInt64"), _value(value) {}

std::shared_ptr<RPCPacketReturnInt64> RPCPacketReturnInt64::make(int64_t value) {
  return std::make_shared<RPCPacketReturnInt64>(Token{}, value);
}

// Must stay paired with writeInt64 below, since the two have to agree on the field's encoding.
std::shared_ptr<RPCPacket> RPCPacketReturnInt64::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readInt64());
}

void RPCPacketReturnInt64::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeInt64(_value);
}

// The log text uses plain decimal with a minus sign where needed, so -5 gives "-5".
std::string RPCPacketReturnInt64::representation() const {
  return stringRepresentation(std::to_string(_value));
}

} // namespace Tavik
