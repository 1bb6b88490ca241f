/*
 * Builds the packet by passing its fixed id, its name, the pool id, the function name and the
 * argument blob to the shared base, moving the last two.
 */
#include "Tavik_RPCPacketCallAttachmentFunction.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentFunction::PacketId = UUId::parse("e3c6b1ea-c35c-4d4e-8554-fc9ff2711abf");

RPCPacketCallAttachmentFunction::RPCPacketCallAttachmentFunction(Token, const UUId &poolId,
                                                                 std::string functionName, Blob arguments)
    : RPCPacketShapeKind(PacketId, "CallAttachmentFunction", poolId, std::move(functionName),
                         std::move(arguments)) {}

} // namespace Tavik
