/*
 * Carries a set of commit ids as an RPC answer, with ownership of the set passing from the caller
 * through make to the packet.
 */
#include "Tavik_RPCPacketReturnSetOfCommitId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnSetOfCommitId::PacketId = UUId::parse("6beb8e29-308b-484d-9306-237e1b405ee7");

RPCPacketReturnSetOfCommitId::RPCPacketReturnSetOfCommitId(Token, std::set<CommitId> value)
    : RPCPacket(PacketId, "ReturnSetOfCommitId"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnSetOfCommitId> RPCPacketReturnSetOfCommitId::make(std::set<CommitId> value) {
  return std::make_shared<RPCPacketReturnSetOfCommitId>(Token{}, std::move(value));
}

// The decoded set is a temporary, so it moves through make into the new packet without a copy of
// its elements.
std::shared_ptr<RPCPacket> RPCPacketReturnSetOfCommitId::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfCommitId(stream));
}

void RPCPacketReturnSetOfCommitId::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfCommitId(_value, stream);
}

// Gives the count and none of the ids; as the container is a std::set, duplicates have already
// been merged and are not counted.
std::string RPCPacketReturnSetOfCommitId::representation() const {
  return countRepresentation(_value.size());
}

} // namespace Tavik
