/*
 * Binds a packet id and name to the shared one-field base, moving the id set into it.
 */
#include "Tavik_RPCPacketCallBlobInfos.h"

namespace Tavik {

const UUId RPCPacketCallBlobInfos::PacketId = UUId::parse("737a7dd1-9e8a-41ef-8e20-087e70d2aef0");

RPCPacketCallBlobInfos::RPCPacketCallBlobInfos(Token, std::set<BlobId> blobIds)
    : RPCPacketOneFieldKind(PacketId, "CallBlobInfos", std::move(blobIds)) {}

} // namespace Tavik
