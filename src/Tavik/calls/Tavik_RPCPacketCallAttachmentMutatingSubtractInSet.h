#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentMutatingSubtractInSet": Removes a set's elements from the set at the path.
class RPCPacketCallAttachmentMutatingSubtractInSet final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentMutatingSubtractInSet, RPCPacketAttachmentPathValue> {
public:
  RPCPacketCallAttachmentMutatingSubtractInSet(Token, const UUId &attachment, const Key &key, Blob path,
                                               Blob type, Blob value);

  // "de9b4573-952b-400e-a611-a47e15ef0f58", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
