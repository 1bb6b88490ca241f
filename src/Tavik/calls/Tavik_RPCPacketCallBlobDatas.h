#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacketCallShapes.h"

#include <string>

namespace Tavik {

// The call of blobDatas: the data records of a set of blobs.
class RPCPacketCallBlobDatas final
    : public RPCPacketOneFieldKind<RPCPacketCallBlobDatas, RPCPacketCallBlobIdSet> {
public:
  RPCPacketCallBlobDatas(Token, std::set<BlobId> blobIds);

  // "35b34bef-c28d-40c3-9b95-92141e956987", parsed when the module loads.
  static const UUId PacketId;
};

} // namespace Tavik
