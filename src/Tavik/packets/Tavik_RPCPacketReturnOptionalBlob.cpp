/*
 * Carries a blob or nothing as the answer of a call; the stream helpers encode the optional as a
 * whole, so both cases go through the same write and read.
 */
#include "Tavik_RPCPacketReturnOptionalBlob.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnOptionalBlob::PacketId = UUId::parse("e4d771f5-7227-45fb-9e8e-10aa0822052d");

RPCPacketReturnOptionalBlob::RPCPacketReturnOptionalBlob(Token, std::optional<Blob> value)
    : RPCPacket(PacketId, "ReturnOptionalBlob"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnOptionalBlob> RPCPacketReturnOptionalBlob::make(std::optional<Blob> value) {
  return std::make_shared<RPCPacketReturnOptionalBlob>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnOptionalBlob::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readOptionalBlob(stream));
}

void RPCPacketReturnOptionalBlob::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeOptionalBlob(_value, stream);
}

// Tests whether a blob is present, not whether it has bytes: a present blob of zero bytes logs
// size 0, and only a missing one logs nil.
std::string RPCPacketReturnOptionalBlob::representation() const {
  return _value ? sizeRepresentation(_value->size()) : nilRepresentation();
}

} // namespace Tavik
