/*
 * Carries a commit as the answer of a call, with the stream helpers turning the shared record into
 * fields and back.
 */
#include "Tavik_RPCPacketReturnCommitData.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnCommitData::PacketId = UUId::parse("49fab78b-29d4-424e-bbb3-b0dbcf89efd2");

RPCPacketReturnCommitData::RPCPacketReturnCommitData(Token, std::shared_ptr<CommitData> value)
    : RPCPacket(PacketId, "ReturnCommitData"), _value(std::move(value)) {}

// Takes the pointer by value and moves it along, so a caller that moves its own in gives up its
// share without a copy of the commit.
std::shared_ptr<RPCPacketReturnCommitData>
RPCPacketReturnCommitData::make(std::shared_ptr<CommitData> value) {
  return std::make_shared<RPCPacketReturnCommitData>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnCommitData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readCommitData(stream));
}

// Null is passed on unchecked.
void RPCPacketReturnCommitData::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeCommitData(_value, stream);
}

} // namespace Tavik
