/*
 * Carries a list of shared CommitData records as an RPC answer, with make as the common way in for
 * both a sender's list and one decoded by read.
 */
#include "Tavik_RPCPacketReturnVectorOfCommitData.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnVectorOfCommitData::PacketId = UUId::parse("61848ea0-be00-421e-a0d0-555554cb13fe");

RPCPacketReturnVectorOfCommitData::RPCPacketReturnVectorOfCommitData(
    Token, std::vector<std::shared_ptr<CommitData>> value)
    : RPCPacket(PacketId, "ReturnVectorOfCommitData"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnVectorOfCommitData>
RPCPacketReturnVectorOfCommitData::make(std::vector<std::shared_ptr<CommitData>> value) {
  return std::make_shared<RPCPacketReturnVectorOfCommitData>(Token{}, std::move(value));
}

// Each call builds a new packet holding the decoded vector, and the result is widened to the base
// pointer on return.
std::shared_ptr<RPCPacket>
RPCPacketReturnVectorOfCommitData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readVectorOfCommitData(stream));
}

void RPCPacketReturnVectorOfCommitData::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeVectorOfCommitData(_value, stream);
}

// The number is that of the slots in the vector, so a null item counts like a commit.
std::string RPCPacketReturnVectorOfCommitData::representation() const {
  return countRepresentation(_value.size());
}

} // namespace Tavik
