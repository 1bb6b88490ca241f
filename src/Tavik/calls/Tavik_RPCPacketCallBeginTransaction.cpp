/*
 * Carries a transaction mode across a stream: write encodes the mode, and read decodes it into a
 * new packet through make. No other field is sent, so the two helper calls must stay a matching
 * pair.
 */
#include "Tavik_RPCPacketCallBeginTransaction.h"

#include "Tavik_DatabaseTransactionMode.h"
#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallBeginTransaction::PacketId = UUId::parse("41ab4790-010a-440b-98ff-b808a97a2797");

// The Token parameter is a private type, so outside code goes through make, while the constructor
// stays public for std::make_shared.
RPCPacketCallBeginTransaction::RPCPacketCallBeginTransaction(Token, DatabaseTransactionMode mode)
    : RPCPacket(PacketId, "CallBeginTransaction"), _mode(mode) {}

std::shared_ptr<RPCPacketCallBeginTransaction>
RPCPacketCallBeginTransaction::make(DatabaseTransactionMode mode) {
  return std::make_shared<RPCPacketCallBeginTransaction>(Token{}, mode);
}

std::shared_ptr<RPCPacket> RPCPacketCallBeginTransaction::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readDatabaseTransactionMode(stream));
}

void RPCPacketCallBeginTransaction::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeDatabaseTransactionMode(_mode, stream);
}

std::string RPCPacketCallBeginTransaction::representation() const {
  return stringRepresentation(StringHelper::str(_mode));
}

} // namespace Tavik
