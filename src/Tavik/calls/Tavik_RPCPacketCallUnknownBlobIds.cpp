/*
 * Binds the blob id set shape to its packet id and name; make, read and write come from the bases.
 */
#include "Tavik_RPCPacketCallUnknownBlobIds.h"

namespace Tavik {

const UUId RPCPacketCallUnknownBlobIds::PacketId = UUId::parse("56f20d5f-bf61-4dea-abf2-398fdac2ed58");

RPCPacketCallUnknownBlobIds::RPCPacketCallUnknownBlobIds(Token, std::set<BlobId> blobIds)
    : RPCPacketOneFieldKind(PacketId, "CallUnknownBlobIds", std::move(blobIds)) {}

} // namespace Tavik
