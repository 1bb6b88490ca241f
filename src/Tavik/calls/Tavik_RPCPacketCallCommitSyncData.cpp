/*
 * Carries a set of commit ids, moved from the caller through make into the packet and passed to
 * the stream helpers for encoding and decoding.
 */
#include "Tavik_RPCPacketCallCommitSyncData.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallCommitSyncData::PacketId = UUId::parse("17add7d7-e22c-4648-a426-1a60ecd59659");

RPCPacketCallCommitSyncData::RPCPacketCallCommitSyncData(Token, std::set<CommitId> commitIds)
    : RPCPacket(PacketId, "CallCommitSyncData"), _commitIds(std::move(commitIds)) {}

// Taken by value so that a caller can move its set in; being a std::set, it holds each id once,
// and an empty set is accepted.
std::shared_ptr<RPCPacketCallCommitSyncData> RPCPacketCallCommitSyncData::make(std::set<CommitId> commitIds) {
  return std::make_shared<RPCPacketCallCommitSyncData>(Token{}, std::move(commitIds));
}

std::shared_ptr<RPCPacket> RPCPacketCallCommitSyncData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfCommitId(stream));
}

void RPCPacketCallCommitSyncData::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfCommitId(_commitIds, stream);
}

// Gives only the number of ids, so the text stays short for a large set.
std::string RPCPacketCallCommitSyncData::representation() const {
  return countRepresentation(_commitIds.size());
}

} // namespace Tavik
