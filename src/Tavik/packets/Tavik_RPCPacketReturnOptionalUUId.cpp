/*
 * Carries an optional UUId as an RPC answer, keeping "no id" distinct from any id, since the
 * optional itself is what gets written and read.
 */
#include "Tavik_RPCPacketReturnOptionalUUId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnOptionalUUId::PacketId = UUId::parse("802c0876-571a-4844-aa47-5344d808b9ce");

RPCPacketReturnOptionalUUId::RPCPacketReturnOptionalUUId(Token, const std::optional<UUId> &value)
    : RPCPacket(PacketId, "ReturnOptionalUUId"), _value(value) {}

std::shared_ptr<RPCPacketReturnOptionalUUId>
RPCPacketReturnOptionalUUId::make(const std::optional<UUId> &value) {
  return std::make_shared<RPCPacketReturnOptionalUUId>(Token{}, value);
}

// Must stay the mirror of write: changing the helper on one side alone would make the two disagree
// on the stream layout.
std::shared_ptr<RPCPacket> RPCPacketReturnOptionalUUId::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readOptionalUUId(stream));
}

void RPCPacketReturnOptionalUUId::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeOptionalUUId(_value, stream);
}

// Dereferences only after the presence check; a held id is shown in curly-braced form, a missing
// one as nil.
std::string RPCPacketReturnOptionalUUId::representation() const {
  return _value ? curlyBracedGuidRepresentation(*_value) : nilRepresentation();
}

} // namespace Tavik
