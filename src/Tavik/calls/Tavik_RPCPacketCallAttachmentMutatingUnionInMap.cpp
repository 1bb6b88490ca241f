/*
 * Supplies the id and name for adding map entries and hands its fields to the shared
 * path-and-value shape, moving the path, type and value blobs.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingUnionInMap.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingUnionInMap::PacketId =
    UUId::parse("9af9664c-668b-4c85-a530-dc2ed84c3482");

RPCPacketCallAttachmentMutatingUnionInMap::RPCPacketCallAttachmentMutatingUnionInMap(
    Token, const UUId &attachment, const Key &key, Blob path, Blob type, Blob value)
    : RPCPacketShapeKind(PacketId, "CallAttachmentMutatingUnionInMap", attachment, key, std::move(path),
                         std::move(type), std::move(value)) {}

} // namespace Tavik
