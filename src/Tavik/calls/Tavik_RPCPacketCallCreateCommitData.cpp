#include "Tavik_RPCPacketCallCreateCommitData.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallCreateCommitData::PacketId = UUId::parse("b41eda68-c925-4169-a938-a53af51837d2");

RPCPacketCallCreateCommitData::RPCPacketCallCreateCommitData(Token, std::shared_ptr<CommitData> commitData)
    : RPCPacket(PacketId, "CreateCommitData"), _commitData(std::move(commitData)) {}

std::shared_ptr<RPCPacketCallCreateCommitData>
RPCPacketCallCreateCommitData::make(std::shared_ptr<CommitData> commitData) {
  return std::make_shared<RPCPacketCallCreateCommitData>(Token{}, std::move(commitData));
}

std::shared_ptr<RPCPacket> RPCPacketCallCreateCommitData::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readCommitData(stream));
}

void RPCPacketCallCreateCommitData::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeCommitData(_commitData, stream);
}

// A peer may send a commit without data or header, which the record layout
// allows; the log text then says so instead of reading through a null.
std::string RPCPacketCallCreateCommitData::representation() const {
  if (!_commitData || !_commitData->header()) {
    return nilRepresentation();
  }
  const auto &header = _commitData->header();
  return name() + "(" + header->commitId().hexString() + ", " + header->label() + ",...)";
}

} // namespace Tavik
