/*
 * Supplies the id and name for replacing the value at a path. The class name lacks the "Call" that
 * the packet name and the file name have, so search for both forms.
 */
#include "Tavik_RPCPacketCallAttachmentMutatingUpdate.h"

namespace Tavik {

const UUId RPCPacketAttachmentMutatingUpdate::PacketId = UUId::parse("9cf2e99b-134d-41b5-9277-3dd8720458fe");

RPCPacketAttachmentMutatingUpdate::RPCPacketAttachmentMutatingUpdate(Token, const UUId &attachment,
                                                                     const Key &key, Blob path, Blob type,
                                                                     Blob value)
    : RPCPacketShapeKind(PacketId, "CallAttachmentMutatingUpdate", attachment, key, std::move(path),
                         std::move(type), std::move(value)) {}

} // namespace Tavik
