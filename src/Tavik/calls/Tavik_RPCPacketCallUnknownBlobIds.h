#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call of unknownBlobIds: the ids to look up.
class RPCPacketCallUnknownBlobIds final
    : public RPCPacketOneFieldKind<RPCPacketCallUnknownBlobIds, RPCPacketCallBlobIdSet> {
public:
  RPCPacketCallUnknownBlobIds(Token, std::set<BlobId> blobIds);

  // "56f20d5f-bf61-4dea-abf2-398fdac2ed58", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
