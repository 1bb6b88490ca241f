#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call of get(attachment, key) of a remote document database.
class RPCPacketCallGetInAttachment final
    : public RPCPacketShapeKind<RPCPacketCallGetInAttachment, RPCPacketCallInAttachment> {
public:
  RPCPacketCallGetInAttachment(Token, const UUId &attachmentRuntimeId, const Key &key);

  // "192b4990-0908-4ef4-9a82-1671851a07de", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
