/*
 * Supplies the id and name for updating existing map entries; the packet has the same fields as
 * the union-in-map one, and the id tells them apart.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingUpdateInMap.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingUpdateInMap::PacketId =
    UUId::parse("1abfb778-b6d0-47cf-8a26-5741b4d13513");

RPCPacketCallAttachmentMutatingUpdateInMap::RPCPacketCallAttachmentMutatingUpdateInMap(
    Token, const UUId &attachment, const Key &key, Blob path, Blob type, Blob value)
    : RPCPacketShapeKind(PacketId, "CallAttachmentMutatingUpdateInMap", attachment, key, std::move(path),
                         std::move(type), std::move(value)) {}

} // namespace Tavik
