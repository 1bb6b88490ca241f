/*
 * Carries the outcome of extending a registry as the answer of a call, held by value and streamed
 * through the paired helpers.
 */
#include "Tavik_RPCPacketReturnDefinitionsExtendInfo.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnDefinitionsExtendInfo::PacketId =
    UUId::parse("a440a17e-bac4-4d92-917a-7b234b7a9514");

RPCPacketReturnDefinitionsExtendInfo::RPCPacketReturnDefinitionsExtendInfo(Token,
                                                                           Definitions::ExtendInfo value)
    : RPCPacket(PacketId, "ReturnDefinitionsExtendInfo"), _value(std::move(value)) {}

// The value is moved from the parameter through the constructor into _value, so passing an rvalue
// avoids copying it.
std::shared_ptr<RPCPacketReturnDefinitionsExtendInfo>
RPCPacketReturnDefinitionsExtendInfo::make(Definitions::ExtendInfo value) {
  return std::make_shared<RPCPacketReturnDefinitionsExtendInfo>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket>
RPCPacketReturnDefinitionsExtendInfo::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readDefinitionsExtendInfo(stream));
}

// Sends whatever _value holds at this moment, so write has to come before any takeValue on the
// same packet.
void RPCPacketReturnDefinitionsExtendInfo::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeDefinitionsExtendInfo(_value, stream);
}

} // namespace Tavik
