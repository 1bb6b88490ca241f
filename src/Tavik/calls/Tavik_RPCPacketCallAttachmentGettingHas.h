#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentGettingHas": Asks whether a key has a document; answered with ReturnBool.
class RPCPacketCallAttachmentGettingHas final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentGettingHas, RPCPacketAttachmentKeyed> {
public:
  RPCPacketCallAttachmentGettingHas(Token, const UUId &attachment, const Key &key);

  // "5877564d-131e-42dc-b2e2-2fdc51f37739", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
