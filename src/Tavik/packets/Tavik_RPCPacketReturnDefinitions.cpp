/*
 * Carries a registry as the answer of a call, encoding it through the stream helpers instead of
 * field by field here.
 */
#include "Tavik_RPCPacketReturnDefinitions.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnDefinitions::PacketId = UUId::parse("c094c109-47a8-4829-81d4-3d54c8355f3a");

RPCPacketReturnDefinitions::RPCPacketReturnDefinitions(Token, std::shared_ptr<Definitions const> value)
    : RPCPacket(PacketId, "ReturnDefinitions"), _value(std::move(value)) {}

// The pointer is to const, so the packet cannot alter a registry it shares with its caller.
std::shared_ptr<RPCPacketReturnDefinitions>
RPCPacketReturnDefinitions::make(std::shared_ptr<Definitions const> value) {
  return std::make_shared<RPCPacketReturnDefinitions>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnDefinitions::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readDefinitions(stream));
}

// The registry is encoded when write runs, not when the packet is made; null is passed on
// unchecked.
void RPCPacketReturnDefinitions::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeDefinitions(_value, stream);
}

} // namespace Tavik
