/*
 * Carries a list of strings back as the answer to a call. make builds the packet, write hands the
 * list to StreamWritingHelper, and read rebuilds it with the matching StreamReadingHelper
 * function, so those two helpers must keep one layout.
 */
#include "Tavik_RPCPacketReturnVectorOfString.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnVectorOfString::PacketId = UUId::parse("667205eb-1a75-4a6d-bb6e-c0065c42af94");

RPCPacketReturnVectorOfString::RPCPacketReturnVectorOfString(Token, std::vector<std::string> value)
    : RPCPacket(PacketId, "ReturnVectorOfString"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnVectorOfString>
RPCPacketReturnVectorOfString::make(std::vector<std::string> value) {
  // Token is private to the class, so outside code cannot name it and comes through make, which
  // hands out shared ownership.
  return std::make_shared<RPCPacketReturnVectorOfString>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnVectorOfString::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readVectorOfString(stream));
}

void RPCPacketReturnVectorOfString::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeVectorOfString(_value, stream);
}

std::string RPCPacketReturnVectorOfString::representation() const {
  return countRepresentation(_value.size());
}

} // namespace Tavik
