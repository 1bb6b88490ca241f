/*
 * Carries a set of commit ids through one pair of set helpers. Being a std::set, it holds no
 * duplicates and iterates in sorted order.
 */
#include "Tavik_RPCPacketCallCommitDatas.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallCommitDatas::PacketId = UUId::parse("51a9841a-ea15-4c9a-921f-e20b8cc037f0");

RPCPacketCallCommitDatas::RPCPacketCallCommitDatas(Token, std::set<CommitId> commitIds)
    : RPCPacket(PacketId, "CallCommitDatas"), _commitIds(std::move(commitIds)) {}

// Taken by value and moved on, so a caller passing a temporary avoids copying the set.
std::shared_ptr<RPCPacketCallCommitDatas> RPCPacketCallCommitDatas::make(std::set<CommitId> commitIds) {
  return std::make_shared<RPCPacketCallCommitDatas>(Token{}, std::move(commitIds));
}

std::shared_ptr<RPCPacket> RPCPacketCallCommitDatas::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfCommitId(stream));
}

void RPCPacketCallCommitDatas::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfCommitId(_commitIds, stream);
}

std::string RPCPacketCallCommitDatas::representation() const {
  // Passes on how many ids there are, not the ids; an empty set gives a count of 0.
  return countRepresentation(_commitIds.size());
}

} // namespace Tavik
