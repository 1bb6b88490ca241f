/*
 * Carries one mandatory UUId as an RPC answer, read and written by the stream's own UUId calls.
 */
#include "Tavik_RPCPacketReturnUUId.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketReturnUUId::PacketId = UUId::parse("eaf77e55-8613-4495-968d-c52ee5d2ee62");

RPCPacketReturnUUId::RPCPacketReturnUUId(Token, const UUId &value)
    : RPCPacket(PacketId, "ReturnUUId"), _value(value) {}

std::shared_ptr<RPCPacketReturnUUId> RPCPacketReturnUUId::make(const UUId &value) {
  return std::make_shared<RPCPacketReturnUUId>(Token{}, value);
}

// Expects the stream to stand at the start of the id, since the id is the only field this class
// reads.
std::shared_ptr<RPCPacket> RPCPacketReturnUUId::read(const std::shared_ptr<StreamReading> &stream) {
  return make(stream->readUUId());
}

void RPCPacketReturnUUId::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_value);
}

// Needs no nil branch, because the member is a plain UUId and not an optional.
std::string RPCPacketReturnUUId::representation() const { return curlyBracedGuidRepresentation(_value); }

} // namespace Tavik
