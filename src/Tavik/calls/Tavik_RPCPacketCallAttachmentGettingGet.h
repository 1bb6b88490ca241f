#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentGettingGet": Asks for a key's document; answered with ReturnValue of the optional document.
class RPCPacketCallAttachmentGettingGet final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentGettingGet, RPCPacketAttachmentKeyed> {
public:
  RPCPacketCallAttachmentGettingGet(Token, const UUId &attachment, const Key &key);

  // "8b310ffe-54c8-4653-aebd-1e7f8c724a60", parsed when the module loads.
  static const UUId PacketId;

  // Shows the key's concept runtime id twice: as k.RId and as cID.
  std::string representation() const override;
};

} // namespace Tavik
