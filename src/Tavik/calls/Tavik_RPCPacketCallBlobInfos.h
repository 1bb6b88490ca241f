#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call of blobInfos: the infos of a set of blobs.
class RPCPacketCallBlobInfos final
    : public RPCPacketOneFieldKind<RPCPacketCallBlobInfos, RPCPacketCallBlobIdSet> {
public:
  RPCPacketCallBlobInfos(Token, std::set<BlobId> blobIds);

  // "737a7dd1-9e8a-41ef-8e20-087e70d2aef0", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
