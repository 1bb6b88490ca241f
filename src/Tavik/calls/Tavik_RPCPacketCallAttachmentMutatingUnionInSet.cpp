/*
 * Supplies the id and name for adding set elements; the constructor keeps nothing itself and
 * passes each field on to the shared path-and-value shape.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingUnionInSet.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentMutatingUnionInSet::PacketId =
    UUId::parse("b44f139b-a893-4e19-9cc9-7e126818bcd2");

RPCPacketCallAttachmentMutatingUnionInSet::RPCPacketCallAttachmentMutatingUnionInSet(
    Token, const UUId &attachment, const Key &key, Blob path, Blob type, Blob value)
    : RPCPacketShapeKind(PacketId, "CallAttachmentMutatingUnionInSet", attachment, key, std::move(path),
                         std::move(type), std::move(value)) {}

} // namespace Tavik
