/*
 * Carries a registry of definitions to the other side of a call. Writing and reading each go
 * through one stream helper, so the wire form is set by that pair and not here.
 */
#include "Tavik_RPCPacketCallExtendDefinitions.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallExtendDefinitions::PacketId = UUId::parse("3f969b7e-1a36-4233-9d2a-4b049330f28d");

RPCPacketCallExtendDefinitions::RPCPacketCallExtendDefinitions(Token,
                                                               std::shared_ptr<Definitions const> definitions)
    : RPCPacket(PacketId, "CallExtendDefinitions"), _definitions(std::move(definitions)) {}

// Null is accepted without a check, because a missing registry is a valid value of this call.
std::shared_ptr<RPCPacketCallExtendDefinitions>
RPCPacketCallExtendDefinitions::make(std::shared_ptr<Definitions const> definitions) {
  return std::make_shared<RPCPacketCallExtendDefinitions>(Token{}, std::move(definitions));
}

std::shared_ptr<RPCPacket>
RPCPacketCallExtendDefinitions::read(const std::shared_ptr<StreamReading> &stream) {
  // Goes through make like a local caller, so a null registry from the stream gives a packet
  // holding null.
  return make(StreamReadingHelper::readDefinitions(stream));
}

void RPCPacketCallExtendDefinitions::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeDefinitions(_definitions, stream);
}

} // namespace Tavik
