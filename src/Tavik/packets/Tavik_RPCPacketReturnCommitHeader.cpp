/*
 * Carries a commit header as the answer of a call; the paired stream helpers define how the record
 * travels.
 */
#include "Tavik_RPCPacketReturnCommitHeader.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnCommitHeader::PacketId = UUId::parse("3cbf3294-6bb9-4265-8172-fc7af62f1d09");

// The id and name given to the base are fixed for this kind, so callers supply just the header.
RPCPacketReturnCommitHeader::RPCPacketReturnCommitHeader(Token, std::shared_ptr<CommitHeader> value)
    : RPCPacket(PacketId, "ReturnCommitHeader"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnCommitHeader>
RPCPacketReturnCommitHeader::make(std::shared_ptr<CommitHeader> value) {
  return std::make_shared<RPCPacketReturnCommitHeader>(Token{}, std::move(value));
}

// Builds the packet through make, as a sender does, and returns it as the base type.
std::shared_ptr<RPCPacket> RPCPacketReturnCommitHeader::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readCommitHeader(stream));
}

void RPCPacketReturnCommitHeader::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeCommitHeader(_value, stream);
}

} // namespace Tavik
