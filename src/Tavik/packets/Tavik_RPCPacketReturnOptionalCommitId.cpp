/*
 * Carries an optional commit id as an RPC answer: write puts the held optional on a stream, and
 * read rebuilds an equivalent packet from it through make.
 */
#include "Tavik_RPCPacketReturnOptionalCommitId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnOptionalCommitId::PacketId = UUId::parse("b34c6b42-b9c4-4154-999a-8bd19312fba4");

// The Token type is private to the class, so outside code cannot name it and has to go through
// make, while std::make_shared can still reach this public constructor.
RPCPacketReturnOptionalCommitId::RPCPacketReturnOptionalCommitId(Token, const std::optional<CommitId> &value)
    : RPCPacket(PacketId, "ReturnOptionalCommitId"), _value(value) {}

std::shared_ptr<RPCPacketReturnOptionalCommitId>
RPCPacketReturnOptionalCommitId::make(const std::optional<CommitId> &value) {
  return std::make_shared<RPCPacketReturnOptionalCommitId>(Token{}, value);
}

std::shared_ptr<RPCPacket>
RPCPacketReturnOptionalCommitId::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readOptionalCommitId(stream));
}

void RPCPacketReturnOptionalCommitId::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeOptionalCommitId(_value, stream);
}

// The optional is tested before it is dereferenced, so an absent commit id takes the nil form.
std::string RPCPacketReturnOptionalCommitId::representation() const {
  return _value ? hexStringRepresentation(*_value) : nilRepresentation();
}

} // namespace Tavik
