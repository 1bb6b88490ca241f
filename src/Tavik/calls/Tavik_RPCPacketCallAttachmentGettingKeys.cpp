/*
 * Carries a single attachment id between a request object and a stream. The sender calls make and
 * then write, the receiver calls read, which ends in make as well. No key travels, because the
 * request concerns the whole attachment.
 */
#include "Tavik_RPCPacketCallAttachmentGettingKeys.h"

#include "Tavik_StreamReading.h"
#include "Tavik_StreamWriting.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentGettingKeys::PacketId = UUId::parse("691e5c6e-6bf9-4152-845b-71cef28afb3b");

RPCPacketCallAttachmentGettingKeys::RPCPacketCallAttachmentGettingKeys(Token, const UUId &attachment)
    : RPCPacket(PacketId, "CallAttachmentGettingKeys"), _attachment(attachment) {}

std::shared_ptr<RPCPacketCallAttachmentGettingKeys>
RPCPacketCallAttachmentGettingKeys::make(const UUId &attachment) {
  // Token is private to the class, so other code has to come through make, although make_shared
  // needs the constructor public.
  return std::make_shared<RPCPacketCallAttachmentGettingKeys>(Token{}, attachment);
}

std::shared_ptr<RPCPacket>
RPCPacketCallAttachmentGettingKeys::read(const std::shared_ptr<StreamReading> &stream) {
  const UUId attachment = stream->readUUId();
  return make(attachment);
}

void RPCPacketCallAttachmentGettingKeys::write(const std::shared_ptr<StreamWriting> &stream) const {
  stream->writeUUId(_attachment);
}

std::string RPCPacketCallAttachmentGettingKeys::representation() const {
  return name() + "(a.RId=" + _attachment.curlyBracedGuidString() + ")";
}

} // namespace Tavik
