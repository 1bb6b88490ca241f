/*
 * Carries a set of blob ids as an RPC answer, moved into the packet on creation and passed as a
 * whole to the set helpers when it is written or read.
 */
#include "Tavik_RPCPacketReturnSetOfBlobId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnSetOfBlobId::PacketId = UUId::parse("c0d3592d-6602-4d2c-ab4c-d26ebd79ced6");

RPCPacketReturnSetOfBlobId::RPCPacketReturnSetOfBlobId(Token, std::set<BlobId> value)
    : RPCPacket(PacketId, "ReturnSetOfBlobId"), _value(std::move(value)) {}

// Moves the set a second time into the constructor, so its nodes are handed over and not copied.
std::shared_ptr<RPCPacketReturnSetOfBlobId> RPCPacketReturnSetOfBlobId::make(std::set<BlobId> value) {
  return std::make_shared<RPCPacketReturnSetOfBlobId>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnSetOfBlobId::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfBlobId(stream));
}

void RPCPacketReturnSetOfBlobId::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfBlobId(_value, stream);
}

// Shows just the number of ids, which keeps the text short for large sets; an empty set gives a
// count of 0.
std::string RPCPacketReturnSetOfBlobId::representation() const { return countRepresentation(_value.size()); }

} // namespace Tavik
