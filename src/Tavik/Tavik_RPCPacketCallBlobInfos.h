#pragma once

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <set>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobInfos: the infos of a set of blobs.
class RPCPacketCallBlobInfos : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobInfos(Token, std::set<BlobId> blobIds);

  // "737a7dd1-9e8a-41ef-8e20-087e70d2aef0", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobInfos> make(std::set<BlobId> blobIds);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<BlobId> &blobIds() const { return _blobIds; }

private:
  std::set<BlobId> _blobIds;
};

} // namespace Tavik
