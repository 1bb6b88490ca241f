/*
 * Supplies the id, name and constructor; the base template receives the moved set of blob ids.
 */
#include "Tavik_RPCPacketCallBlobDatas.h"

namespace Tavik {

const UUId RPCPacketCallBlobDatas::PacketId = UUId::parse("35b34bef-c28d-40c3-9b95-92141e956987");

RPCPacketCallBlobDatas::RPCPacketCallBlobDatas(Token, std::set<BlobId> blobIds)
    : RPCPacketOneFieldKind(PacketId, "CallBlobDatas", std::move(blobIds)) {}

} // namespace Tavik
