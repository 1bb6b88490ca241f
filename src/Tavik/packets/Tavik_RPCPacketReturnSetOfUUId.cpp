/*
 * Carries a set of UUIds as an RPC answer; what write sends through the set helper, read turns
 * back into a packet of the same class.
 */
#include "Tavik_RPCPacketReturnSetOfUUId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnSetOfUUId::PacketId = UUId::parse("3285d794-8e0b-4d35-92b0-abbf63d3c1db");

// The base receives the id and name first, then the set is moved into the member, leaving the
// parameter unused afterwards.
RPCPacketReturnSetOfUUId::RPCPacketReturnSetOfUUId(Token, std::set<UUId> value)
    : RPCPacket(PacketId, "ReturnSetOfUUId"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnSetOfUUId> RPCPacketReturnSetOfUUId::make(std::set<UUId> value) {
  return std::make_shared<RPCPacketReturnSetOfUUId>(Token{}, std::move(value));
}

std::shared_ptr<RPCPacket> RPCPacketReturnSetOfUUId::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readSetOfUUId(stream));
}

void RPCPacketReturnSetOfUUId::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeSetOfUUId(_value, stream);
}

// An empty set is a normal answer here and is shown as a count of 0, not as nil.
std::string RPCPacketReturnSetOfUUId::representation() const { return countRepresentation(_value.size()); }

} // namespace Tavik
