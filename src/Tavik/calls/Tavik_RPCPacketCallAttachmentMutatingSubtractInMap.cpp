/*
 * Supplies the id and name for map subtraction; its attachment, key and three blobs go to the
 * path-and-value shape, where the value stands for the keys to remove.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingSubtractInMap.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingSubtractInMap::PacketId =
    UUId::parse("bf1f16fd-7f5f-4aba-979c-73f954e607b8");

RPCPacketCallAttachmentMutatingSubtractInMap::RPCPacketCallAttachmentMutatingSubtractInMap(
    Token, const UUId &attachment, const Key &key, Blob path, Blob type, Blob value)
    : RPCPacketShapeKind(PacketId, "CallAttachmentMutatingSubtractInMap", attachment, key, std::move(path),
                         std::move(type), std::move(value)) {}

} // namespace Tavik
