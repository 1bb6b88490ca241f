#pragma once

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <set>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of unknownBlobIds: the ids to look up.
class RPCPacketCallUnknownBlobIds : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallUnknownBlobIds(Token, std::set<BlobId> blobIds);

  // "56f20d5f-bf61-4dea-abf2-398fdac2ed58", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallUnknownBlobIds> make(std::set<BlobId> blobIds);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<BlobId> &blobIds() const { return _blobIds; }

private:
  std::set<BlobId> _blobIds;
};

} // namespace Tavik
