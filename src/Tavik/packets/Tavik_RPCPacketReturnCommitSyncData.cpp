/*
 * Carries the commits of a synchronisation as the answer of a call, held behind one shared pointer
 * and streamed by a pair of helpers.
 */
#include "Tavik_RPCPacketReturnCommitSyncData.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnCommitSyncData::PacketId = UUId::parse("a5118032-425a-4f13-b7a6-43d7fa991e00");

RPCPacketReturnCommitSyncData::RPCPacketReturnCommitSyncData(Token, std::shared_ptr<CommitSyncData> value)
    : RPCPacket(PacketId, "ReturnCommitSyncData"), _value(std::move(value)) {}

// The commits are not duplicated here: the packet keeps the caller's record alive until the packet
// itself is released.
std::shared_ptr<RPCPacketReturnCommitSyncData>
RPCPacketReturnCommitSyncData::make(std::shared_ptr<CommitSyncData> value) {
  return std::make_shared<RPCPacketReturnCommitSyncData>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnCommitSyncData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readCommitSyncData(stream));
}

// Being const, write leaves _value in place; a null one goes to the helper as it is.
void RPCPacketReturnCommitSyncData::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeCommitSyncData(_value, stream);
}

} // namespace Tavik
