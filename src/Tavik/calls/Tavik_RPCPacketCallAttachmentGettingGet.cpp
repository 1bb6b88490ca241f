/*
 * Gives the packet its id and name, leaves the attachment and key to the shared keyed shape, and
 * extends the log text.
 */
#include "Tavik_RPCPacketCallAttachmentGettingGet.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentGettingGet::PacketId = UUId::parse("8b310ffe-54c8-4653-aebd-1e7f8c724a60");

RPCPacketCallAttachmentGettingGet::RPCPacketCallAttachmentGettingGet(Token, const UUId &attachment,
                                                                     const Key &key)
    : RPCPacketShapeKind(PacketId, "CallAttachmentGettingGet", attachment, key) {}

std::string RPCPacketCallAttachmentGettingGet::representation() const {
  // The closing parenthesis is added here, after the text from keyedText.
  return keyedText() + ", cID=" + key().conceptRuntimeId.curlyBracedGuidString() + ")";
}

} // namespace Tavik
