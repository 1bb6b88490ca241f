/*
 * Carries an optional 64-bit integer as an RPC answer, with read and write handing the whole
 * optional to a matching pair of stream helpers so that absence survives the trip.
 */
#include "Tavik_RPCPacketReturnOptionalInt64.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnOptionalInt64::PacketId = UUId::parse("2380e33a-4477-4e37-8b5b-fbbc3ee43b61");

RPCPacketReturnOptionalInt64::RPCPacketReturnOptionalInt64(Token, const std::optional<int64_t> &value)
    : RPCPacket(PacketId, "ReturnOptionalInt64"), _value(value) {}

std::shared_ptr<RPCPacketReturnOptionalInt64>
RPCPacketReturnOptionalInt64::make(const std::optional<int64_t> &value) {
  return std::make_shared<RPCPacketReturnOptionalInt64>(Token{}, value);
}

// Returns the base type, so a caller can decode without knowing which packet class it gets.
std::shared_ptr<RPCPacket> RPCPacketReturnOptionalInt64::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readOptionalInt64(stream));
}

void RPCPacketReturnOptionalInt64::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeOptionalInt64(_value, stream);
}

// The test is on the optional and not on the number: a held 0 gives the representation of "0", and
// only a missing value gives the nil form.
std::string RPCPacketReturnOptionalInt64::representation() const {
  return _value ? stringRepresentation(std::to_string(*_value)) : nilRepresentation();
}

} // namespace Tavik
