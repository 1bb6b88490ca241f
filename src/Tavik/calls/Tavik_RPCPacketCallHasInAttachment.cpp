/*
 * Binds the packet id and name of the has call to the shared base, which takes the same two values
 * as the get call.
 */
#include "Tavik_RPCPacketCallHasInAttachment.h"

namespace Tavik {

const UUId RPCPacketCallHasInAttachment::PacketId = UUId::parse("c3b724b3-68c9-4a86-90f9-e8ddb5c2ea23");

RPCPacketCallHasInAttachment::RPCPacketCallHasInAttachment(Token, const UUId &attachmentRuntimeId,
                                                           const Key &key)
    : RPCPacketShapeKind(PacketId, "CallHasInAttachment", attachmentRuntimeId, key) {}

} // namespace Tavik
