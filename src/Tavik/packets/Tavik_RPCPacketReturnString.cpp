/*
 * Carries one mandatory string as an RPC answer, using the stream's own string calls directly,
 * without the helper classes.
 */
#include "Tavik_RPCPacketReturnString.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketReturnString::PacketId = UUId::parse("a0af999c-566a-4e99-9530-fc27172eaaee");

RPCPacketReturnString::RPCPacketReturnString(Token, std::string value)
    : RPCPacket(PacketId, "ReturnString"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnString> RPCPacketReturnString::make(std::string value) {
  return std::make_shared<RPCPacketReturnString>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnString::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readString());
}

// Writes the string with no presence marker of its own, so an empty string is a valid answer and
// absence cannot be expressed by this packet.
void RPCPacketReturnString::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeString(_value);
}

std::string RPCPacketReturnString::representation() const { return stringRepresentation(_value); }

} // namespace Tavik
