/*
 * Turns an attachment id and a document key into a call packet and back: write sends the id and
 * then the key, read takes them in that order and rebuilds the packet with make.
 */
#include "Tavik_RPCPacketCallHasInAttachment.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallHasInAttachment::PacketId = UUId::parse("c3b724b3-68c9-4a86-90f9-e8ddb5c2ea23");

RPCPacketCallHasInAttachment::RPCPacketCallHasInAttachment(Token, const UUId &attachmentRuntimeId,
                                                           const Key &key)
    : RPCPacket(PacketId, "CallHasInAttachment"), _attachmentRuntimeId(attachmentRuntimeId), _key(key) {}

std::shared_ptr<RPCPacketCallHasInAttachment>
RPCPacketCallHasInAttachment::make(const UUId &attachmentRuntimeId, const Key &key) {
  return std::make_shared<RPCPacketCallHasInAttachment>(Token{}, attachmentRuntimeId, key);
}

std::shared_ptr<RPCPacket> RPCPacketCallHasInAttachment::read(const std::shared_ptr<StreamReading> &stream) {
  // The reads are separate statements so that the stream has moved past the attachment id before
  // the key is taken.
  auto attachmentRuntimeId = stream->readUUId();
  auto key = StreamReadingHelper::readKey(stream);
  return make(attachmentRuntimeId, key);
}

void RPCPacketCallHasInAttachment::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachmentRuntimeId);
  StreamWritingHelper::writeKey(_key, stream);
}

// Names the attachment alone; calls about two keys of it look the same here.
std::string RPCPacketCallHasInAttachment::representation() const {
  return curlyBracedGuidRepresentation(_attachmentRuntimeId);
}

} // namespace Tavik
