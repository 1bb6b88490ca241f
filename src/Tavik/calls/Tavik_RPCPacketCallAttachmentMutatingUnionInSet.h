#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketAttachmentCallback.h"

#include <string>

namespace Tavik {

// "CallAttachmentMutatingUnionInSet": Adds a set's elements to the set at the path.
class RPCPacketCallAttachmentMutatingUnionInSet final
    : public RPCPacketShapeKind<RPCPacketCallAttachmentMutatingUnionInSet, RPCPacketAttachmentPathValue> {
public:
  RPCPacketCallAttachmentMutatingUnionInSet(Token, const UUId &attachment, const Key &key, Blob path,
                                            Blob type, Blob value);

  // "b44f139b-a893-4e19-9cc9-7e126818bcd2", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
