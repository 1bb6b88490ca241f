#pragma once

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <set>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobDatas: the data records of a set of blobs.
class RPCPacketCallBlobDatas : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobDatas(Token, std::set<BlobId> blobIds);

  // "35b34bef-c28d-40c3-9b95-92141e956987", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobDatas> make(std::set<BlobId> blobIds);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<BlobId> &blobIds() const { return _blobIds; }

private:
  std::set<BlobId> _blobIds;
};

} // namespace Tavik
