#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentMutatingUnionInMap": Adds a map's entries to the map at the path.
class RPCPacketCallAttachmentMutatingUnionInMap final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentMutatingUnionInMap, RPCPacketAttachmentPathValue> {
public:
  RPCPacketCallAttachmentMutatingUnionInMap(Token, const UUId &attachment, const Key &key, Blob path,
                                            Blob type, Blob value);

  // "9af9664c-668b-4c85-a530-dc2ed84c3482", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
