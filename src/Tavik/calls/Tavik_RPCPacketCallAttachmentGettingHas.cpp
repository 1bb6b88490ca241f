/*
 * Supplies only the id and name of this packet; the attachment and key go to the keyed shape it
 * shares with CallAttachmentGettingGet.
 */
#include "Tavik_RPCPacketCallAttachmentGettingHas.h"

namespace Tavik {

const UUId RPCPacketCallAttachmentGettingHas::PacketId = UUId::parse("5877564d-131e-42dc-b2e2-2fdc51f37739");

RPCPacketCallAttachmentGettingHas::RPCPacketCallAttachmentGettingHas(Token, const UUId &attachment,
                                                                     const Key &key)
    : RPCPacketShapeKind(PacketId, "CallAttachmentGettingHas", attachment, key) {}

} // namespace Tavik
