#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentMutatingUpdateInMap": Updates the entries already in the map at the path.
class RPCPacketCallAttachmentMutatingUpdateInMap final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentMutatingUpdateInMap, RPCPacketAttachmentPathValue> {
public:
  RPCPacketCallAttachmentMutatingUpdateInMap(Token, const UUId &attachment, const Key &key, Blob path,
                                             Blob type, Blob value);

  // "1abfb778-b6d0-47cf-8a26-5741b4d13513", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
