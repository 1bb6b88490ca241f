/*
 * Carries a list of shared BlobInfo records as an RPC answer, in vector order, between the caller
 * that fills it and the stream helpers that encode and decode it.
 */
#include "Tavik_RPCPacketReturnVectorOfBlobInfo.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnVectorOfBlobInfo::PacketId = UUId::parse("447db0b9-3307-4c93-b4fd-954e176f7a06");

RPCPacketReturnVectorOfBlobInfo::RPCPacketReturnVectorOfBlobInfo(Token,
                                                                 std::vector<std::shared_ptr<BlobInfo>> value)
    : RPCPacket(PacketId, "ReturnVectorOfBlobInfo"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnVectorOfBlobInfo>
RPCPacketReturnVectorOfBlobInfo::make(std::vector<std::shared_ptr<BlobInfo>> value) {
  return std::make_shared<RPCPacketReturnVectorOfBlobInfo>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket>
RPCPacketReturnVectorOfBlobInfo::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readVectorOfBlobInfo(stream));
}

// Passes the vector as it is, null items included, so handling a null element is left to the
// helper.
void RPCPacketReturnVectorOfBlobInfo::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeVectorOfBlobInfo(_value, stream);
}

// Uses only the vector's size, so null items are harmless here and are included in the number
// shown.
std::string RPCPacketReturnVectorOfBlobInfo::representation() const {
  return countRepresentation(_value.size());
}

} // namespace Tavik
