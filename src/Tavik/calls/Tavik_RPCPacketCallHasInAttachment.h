#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call of has(attachment, key) of a remote document database.
class RPCPacketCallHasInAttachment final
    : public RPCPacketShapeKind<RPCPacketCallHasInAttachment, RPCPacketCallInAttachment> {
public:
  RPCPacketCallHasInAttachment(Token, const UUId &attachmentRuntimeId, const Key &key);

  // "c3b724b3-68c9-4a86-90f9-e8ddb5c2ea23", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
