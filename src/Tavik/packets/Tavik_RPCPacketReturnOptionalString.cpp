/*
 * Carries an optional string as an RPC answer; the text is moved from make into the packet, and
 * travels through the optional-string stream helpers in both directions.
 */
#include "Tavik_RPCPacketReturnOptionalString.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnOptionalString::PacketId = UUId::parse("c05107e7-2503-4f37-aa1e-02d8061b8d64");

// Taking the value by value and moving it lets a caller that passes a temporary, as read does,
// avoid copying the characters.
RPCPacketReturnOptionalString::RPCPacketReturnOptionalString(Token, std::optional<std::string> value)
    : RPCPacket(PacketId, "ReturnOptionalString"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnOptionalString>
RPCPacketReturnOptionalString::make(std::optional<std::string> value) {
  return std::make_shared<RPCPacketReturnOptionalString>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnOptionalString::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readOptionalString(stream));
}

void RPCPacketReturnOptionalString::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeOptionalString(_value, stream);
}

// A present but empty string still counts as a value and goes to stringRepresentation; only an
// absent one is shown as nil.
std::string RPCPacketReturnOptionalString::representation() const {
  return _value ? stringRepresentation(*_value) : nilRepresentation();
}

} // namespace Tavik
