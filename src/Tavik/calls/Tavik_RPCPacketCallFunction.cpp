/*
 * Gives the function call its packet id and name, and moves the function name and argument blob on
 * to the shared base.
 */
#include "Tavik_RPCPacketCallFunction.h"

namespace Tavik {

const UUId RPCPacketCallFunction::PacketId = UUId::parse("29edfd8a-390f-44d2-aa66-552a560bd2ba");

RPCPacketCallFunction::RPCPacketCallFunction(Token, const UUId &poolId, std::string functionName,
                                             Blob arguments)
    : RPCPacketShapeKind(PacketId, "CallFunction", poolId, std::move(functionName), std::move(arguments)) {}

} // namespace Tavik
