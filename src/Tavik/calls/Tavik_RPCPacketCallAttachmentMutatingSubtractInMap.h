#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentMutatingSubtractInMap": Removes the entries of a set of keys from the map at the path.
class RPCPacketCallAttachmentMutatingSubtractInMap final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentMutatingSubtractInMap, RPCPacketAttachmentPathValue> {
public:
  RPCPacketCallAttachmentMutatingSubtractInMap(Token, const UUId &attachment, const Key &key, Blob path,
                                               Blob type, Blob value);

  // "bf1f16fd-7f5f-4aba-979c-73f954e607b8", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
