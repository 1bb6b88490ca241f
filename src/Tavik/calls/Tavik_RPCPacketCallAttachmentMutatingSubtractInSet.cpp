/*
 * Supplies the id and name for set subtraction; the fields match those of the map variant, so the
 * id and name are what set the two apart here.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingSubtractInSet.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingSubtractInSet::PacketId =
    UUId::parse("de9b4573-952b-400e-a611-a47e15ef0f58");

RPCPacketCallAttachmentMutatingSubtractInSet::RPCPacketCallAttachmentMutatingSubtractInSet(
    Token, const UUId &attachment, const Key &key, Blob path, Blob type, Blob value)
    : RPCPacketShapeKind(PacketId, "CallAttachmentMutatingSubtractInSet", attachment, key, std::move(path),
                         std::move(type), std::move(value)) {}

} // namespace Tavik
