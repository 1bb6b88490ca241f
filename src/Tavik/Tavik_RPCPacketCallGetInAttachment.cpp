/*
 * Names one document by attachment and key in a call packet, which goes through make both when a
 * caller builds it and when it is decoded from a stream.
 */
#include "Tavik_RPCPacketCallGetInAttachment.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallGetInAttachment::PacketId = UUId::parse("192b4990-0908-4ef4-9a82-1671851a07de");

RPCPacketCallGetInAttachment::RPCPacketCallGetInAttachment(Token, const UUId &attachmentRuntimeId,
                                                           const Key &key)
    : RPCPacket(PacketId, "CallGetInAttachment"), _attachmentRuntimeId(attachmentRuntimeId), _key(key) {}

// The constructor is public for make_shared, but its Token parameter is a private type, so code
// outside the class has to come through here.
std::shared_ptr<RPCPacketCallGetInAttachment>
RPCPacketCallGetInAttachment::make(const UUId &attachmentRuntimeId, const Key &key) {
  return std::make_shared<RPCPacketCallGetInAttachment>(Token{}, attachmentRuntimeId, key);
}

std::shared_ptr<RPCPacket> RPCPacketCallGetInAttachment::read(const std::shared_ptr<StreamReading> &stream) {
  auto attachmentRuntimeId = stream->readUUId();
  auto key = StreamReadingHelper::readKey(stream);
  return make(attachmentRuntimeId, key);
}

// The attachment id goes first, ahead of the key's two ids, because read takes them in that order.
void RPCPacketCallGetInAttachment::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachmentRuntimeId);
  StreamWritingHelper::writeKey(_key, stream);
}

std::string RPCPacketCallGetInAttachment::representation() const {
  return curlyBracedGuidRepresentation(_attachmentRuntimeId);
}

} // namespace Tavik
