#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobInfo: the info of one blob.
class RPCPacketCallBlobInfo : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobInfo(Token, const BlobId &blobId);

  // "9726c7c8-f7a6-4d62-8a57-14a0bd12d241", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobInfo> make(const BlobId &blobId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }

private:
  BlobId _blobId;
};

} // namespace Tavik
