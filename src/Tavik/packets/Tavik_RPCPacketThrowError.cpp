/*
 * Carries an Error back to the caller in place of a result, with writeError and readError as the
 * two ends of its layout.
 */
#include "Tavik_RPCPacketThrowError.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketThrowError::PacketId = UUId::parse("896e5f57-3c80-4778-b57b-d7e5b1347644");

RPCPacketThrowError::RPCPacketThrowError(Token, Error error)
    : RPCPacket(PacketId, "ThrowError"), _value(std::move(error)) {}

std::shared_ptr<RPCPacketThrowError> RPCPacketThrowError::make(Error error) {
  // The Error comes in by value, so the packet holds its own and the caller's may change or go
  // away afterwards.
  return std::make_shared<RPCPacketThrowError>(Token{}, std::move(error));
}

std::shared_ptr<RPCPacket> RPCPacketThrowError::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readError(stream));
}

void RPCPacketThrowError::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeError(_value, stream);
}

std::string RPCPacketThrowError::representation() const { return stringRepresentation(_value.what()); }

} // namespace Tavik
