#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallFunction": Calls a function of a service's function pool.
class RPCPacketCallFunction final : public RPCPacketShapeKind<RPCPacketCallFunction, RPCPacketFunctionCall> {
public:
  RPCPacketCallFunction(Token, const UUId &poolId, std::string functionName, Blob arguments);

  // "29edfd8a-390f-44d2-aa66-552a560bd2ba", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
