/*
 * Adds only a packet id and a name to the attachment-and-key call shape; the constructor passes
 * both values straight to that base.
 */
#include "Tavik_RPCPacketCallDelInAttachment.h"

namespace Tavik {

const UUId RPCPacketCallDelInAttachment::PacketId = UUId::parse("59bfaf69-26c7-496a-aac7-18829818a668");

RPCPacketCallDelInAttachment::RPCPacketCallDelInAttachment(Token, const UUId &attachmentRuntimeId,
                                                           const Key &key)
    : RPCPacketShapeKind(PacketId, "CallDelInAttachment", attachmentRuntimeId, key) {}

} // namespace Tavik
