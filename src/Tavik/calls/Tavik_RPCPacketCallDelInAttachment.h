#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call of del(attachment, key) of a remote document database.
class RPCPacketCallDelInAttachment final
    : public RPCPacketShapeKind<RPCPacketCallDelInAttachment, RPCPacketCallInAttachment> {
public:
  RPCPacketCallDelInAttachment(Token, const UUId &attachmentRuntimeId, const Key &key);

  // "59bfaf69-26c7-496a-aac7-18829818a668", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
