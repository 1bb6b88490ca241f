#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentFunction": Calls a function of a service's attachment-function pool; the service may send
// callbacks before the answer.
class RPCPacketCallAttachmentFunction final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentFunction, RPCPacketFunctionCall> {
public:
  RPCPacketCallAttachmentFunction(Token, const UUId &poolId, std::string functionName, Blob arguments);

  // "e3c6b1ea-c35c-4d4e-8554-fc9ff2711abf", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
