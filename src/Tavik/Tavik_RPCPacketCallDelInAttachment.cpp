/*
 * Carries one attachment id and one document key as a call packet; write and read must handle the
 * two in the same order, attachment id first.
 */
#include "Tavik_RPCPacketCallDelInAttachment.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamReadingHelper.h"
#include "Tavik_StreamWriting.h"
#include "Tavik_StreamWritingHelper.h"

namespace Tavik {

const UUId RPCPacketCallDelInAttachment::PacketId = UUId::parse("59bfaf69-26c7-496a-aac7-18829818a668");

RPCPacketCallDelInAttachment::RPCPacketCallDelInAttachment(Token, const UUId &attachmentRuntimeId,
                                                           const Key &key)
    : RPCPacket(PacketId, "CallDelInAttachment"), _attachmentRuntimeId(attachmentRuntimeId), _key(key) {}

std::shared_ptr<RPCPacketCallDelInAttachment>
RPCPacketCallDelInAttachment::make(const UUId &attachmentRuntimeId, const Key &key) {
  return std::make_shared<RPCPacketCallDelInAttachment>(Token{}, attachmentRuntimeId, key);
}

std::shared_ptr<RPCPacket> RPCPacketCallDelInAttachment::read(const std::shared_ptr<StreamReading> &stream) {
  // Two statements rather than two arguments of make: C++ does not fix the order in which
  // arguments are evaluated, and swapped reads would take the key's bytes for the attachment id.
  auto attachmentRuntimeId = stream->readUUId();
  auto key = StreamReadingHelper::readKey(stream);
  return make(attachmentRuntimeId, key);
}

void RPCPacketCallDelInAttachment::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachmentRuntimeId);
  StreamWritingHelper::writeKey(_key, stream);
}

// Leaves the key out, so calls for different keys in one attachment show the same text.
std::string RPCPacketCallDelInAttachment::representation() const {
  return curlyBracedGuidRepresentation(_attachmentRuntimeId);
}

} // namespace Tavik
