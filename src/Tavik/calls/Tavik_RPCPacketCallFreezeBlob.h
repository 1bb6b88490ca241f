#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of freezeBlob: the blob whose filling is done.
class RPCPacketCallFreezeBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallFreezeBlob(Token, const BlobId &blobId);

  // "8a55f1bc-46c6-4116-a539-95c846518a3d", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallFreezeBlob> make(const BlobId &blobId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }

private:
  BlobId _blobId;
};

} // namespace Tavik
