#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentMutatingUpdate": Replaces the place at the path by a value.
class RPCPacketAttachmentMutatingUpdate final
    : public RPCPacketShapeKind<RPCPacketAttachmentMutatingUpdate, RPCPacketAttachmentPathValue> {
public:
  RPCPacketAttachmentMutatingUpdate(Token, const UUId &attachment, const Key &key, Blob path, Blob type,
                                    Blob value);

  // "9cf2e99b-134d-41b5-9277-3dd8720458fe", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
