/*
 * Carries a list of Key values as an RPC answer, held by value in a vector that is moved in and
 * later written out whole.
 */
#include "Tavik_RPCPacketReturnVectorOfKey.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketReturnVectorOfKey::PacketId = UUId::parse("512304cd-5a9e-4fcd-84ff-959182206c7f");

RPCPacketReturnVectorOfKey::RPCPacketReturnVectorOfKey(Token, std::vector<Key> value)
    : RPCPacket(PacketId, "ReturnVectorOfKey"), _value(std::move(value)) {}

std::shared_ptr<RPCPacketReturnVectorOfKey> RPCPacketReturnVectorOfKey::make(std::vector<Key> value) {
  return std::make_shared<RPCPacketReturnVectorOfKey>(Token{}, std::move(value));
}

// Decodes with the counterpart of the helper that write calls; the two have to change together.
std::shared_ptr<RPCPacket> RPCPacketReturnVectorOfKey::read(const std::shared_ptr<StreamReading> &stream) {
  return make(StreamReadingHelper::readVectorOfKey(stream));
}

void RPCPacketReturnVectorOfKey::write(const std::shared_ptr<StreamWriting> &stream) const {
  StreamWritingHelper::writeVectorOfKey(_value, stream);
}

// Shows how many keys there are, not the keys; repeated keys each count, as a vector does not
// merge them.
std::string RPCPacketReturnVectorOfKey::representation() const { return countRepresentation(_value.size()); }

} // namespace Tavik
