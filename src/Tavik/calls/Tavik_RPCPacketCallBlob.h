#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blob: the bytes of one blob.
class RPCPacketCallBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlob(Token, const BlobId &blobId);

  // "68422c3c-5687-4613-ba55-858d84db51d7", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlob> make(const BlobId &blobId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }

private:
  BlobId _blobId;
};

} // namespace Tavik
