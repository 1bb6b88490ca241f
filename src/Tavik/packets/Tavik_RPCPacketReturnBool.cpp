/*
 * Carries one bool as the answer of a call, held by value and sent as a single field.
 */
#include "Tavik_RPCPacketReturnBool.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketReturnBool::PacketId = UUId::parse("b0a14f40-b9b6-47ee-a08a-ebbe0333c688");

RPCPacketReturnBool::RPCPacketReturnBool(Token, bool value)
    : RPCPacket(PacketId, "ReturnBool"), _value(value) {}

std::shared_ptr<RPCPacketReturnBool> RPCPacketReturnBool::make(bool value) {
  return std::make_shared<RPCPacketReturnBool>(Token{}, value);
}

// Reads exactly the one bool that write produces; an extra field would have to be added to both,
// in the same order.
std::shared_ptr<RPCPacket> RPCPacketReturnBool::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readBool());
}

void RPCPacketReturnBool::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeBool(_value);
}

// The log text gets the word, so true shows as "true" rather than 1.
std::string RPCPacketReturnBool::representation() const {
  return stringRepresentation(_value ? "true" : "false");
}

} // namespace Tavik
