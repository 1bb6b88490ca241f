/*
 * Binds the packet id and name of the get call to the shared base, which receives the attachment's
 * runtime id and the key.
 */
#include "Tavik_RPCPacketCallGetInAttachment.h"

namespace Tavik {

const UUId RPCPacketCallGetInAttachment::PacketId = UUId::parse("192b4990-0908-4ef4-9a82-1671851a07de");

RPCPacketCallGetInAttachment::RPCPacketCallGetInAttachment(Token, const UUId &attachmentRuntimeId,
                                                           const Key &key)
    : RPCPacketShapeKind(PacketId, "CallGetInAttachment", attachmentRuntimeId, key) {}

} // namespace Tavik
