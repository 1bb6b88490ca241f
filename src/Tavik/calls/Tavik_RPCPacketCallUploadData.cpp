/*
 * Binds the zero bytes shape to its id, name and component.
 */
#include "Tavik_RPCPacketCallUploadData.h"

namespace Tavik {

const UUId RPCPacketCallUploadData::PacketId = UUId::parse("612d3514-b175-489a-91a8-d82c6ce9ed13");
const std::string RPCPacketCallUploadData::Component = "Tavik.RPCPacketCallUploadData";

// The shape keeps the address of Component, so a temporary string must not be passed in its place.
RPCPacketCallUploadData::RPCPacketCallUploadData(Token, unsigned long n)
    : RPCPacketOneFieldKind(PacketId, "CallUploadData", Component, n) {}

} // namespace Tavik
