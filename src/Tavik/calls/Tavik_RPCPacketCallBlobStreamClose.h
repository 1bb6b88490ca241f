#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobStreamClose: the stream and the id its running digest
// gives the finished blob.
class RPCPacketCallBlobStreamClose : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobStreamClose(Token, const UUId &streamId, const BlobId &blobId);

  // "b1357c29-31e8-4d97-b375-6964b1d0c9fa", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobStreamClose> make(const UUId &streamId, const BlobId &blobId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &streamId() const { return _streamId; }
  const BlobId &blobId() const { return _blobId; }

private:
  UUId _streamId;
  BlobId _blobId;
};

} // namespace Tavik
