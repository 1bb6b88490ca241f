/*
 * Asks for the keys of one attachment, whose runtime id is the only field. The id is stored by
 * value, so the packet does not depend on the caller's object.
 */
#include "Tavik_RPCPacketCallKeysInAttachment.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallKeysInAttachment::PacketId = UUId::parse("3c5cb735-928e-4e80-bc46-954dc87cd52b");

RPCPacketCallKeysInAttachment::RPCPacketCallKeysInAttachment(Token, const UUId &attachmentRuntimeId)
    : RPCPacket(PacketId, "CallKeysInAttachment"), _attachmentRuntimeId(attachmentRuntimeId) {}

std::shared_ptr<RPCPacketCallKeysInAttachment>
RPCPacketCallKeysInAttachment::make(const UUId &attachmentRuntimeId) {
  return std::make_shared<RPCPacketCallKeysInAttachment>(Token{}, attachmentRuntimeId);
}

std::shared_ptr<RPCPacket> RPCPacketCallKeysInAttachment::read(const std::shared_ptr<StreamReading> &stream) {
  // readUUId must stay the counterpart of the writeUUId in write.
  return make(stream->readUUId());
}

void RPCPacketCallKeysInAttachment::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachmentRuntimeId);
}

// Shows the runtime id in curly braces through the helper shared with other packets.
std::string RPCPacketCallKeysInAttachment::representation() const {
  return curlyBracedGuidRepresentation(_attachmentRuntimeId);
}

} // namespace Tavik
