#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of a document database's delBlob: the blob to delete.
class RPCPacketCallDelBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallDelBlob(Token, const BlobId &blobId);

  // "35c18953-7e46-49d7-9412-2497d9ba8c38", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDelBlob> make(const BlobId &blobId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }

private:
  BlobId _blobId;
};

} // namespace Tavik
