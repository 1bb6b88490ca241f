/*
 * Carries an already encoded value as an RPC answer, moving its bytes in and out as one Blob
 * without looking inside them.
 */
#include "Tavik_RPCPacketReturnValue.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketReturnValue::PacketId = UUId::parse("95b9d325-600b-4955-8318-8e9434de16ac");

RPCPacketReturnValue::RPCPacketReturnValue(Token, Blob value)
    : RPCPacket(PacketId, "ReturnValue"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnValue> RPCPacketReturnValue::make(Blob value) {
  return std::make_shared<RPCPacketReturnValue>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnValue::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBlob());
}

void RPCPacketReturnValue::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBlob(_value);
}

// Shows only the size, because the bytes cannot be interpreted here without knowing the expected
// type.
std::string RPCPacketReturnValue::representation() const { return sizeRepresentation(_value.size()); }

} // namespace Tavik
