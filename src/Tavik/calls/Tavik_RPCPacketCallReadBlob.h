#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of readBlob: the blob, the number of bytes and the offset; the
// buffer stays with the caller.
class RPCPacketCallReadBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallReadBlob(Token, const BlobId &blobId, unsigned long long size, unsigned long long offset);

  // "33662ad9-ec6b-4cf1-a480-8af4fd02e77b", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallReadBlob> make(const BlobId &blobId, unsigned long long size,
                                                     unsigned long long offset);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }
  unsigned long long size() const { return _size; }
  unsigned long long offset() const { return _offset; }

private:
  BlobId _blobId;
  unsigned long long _size;
  unsigned long long _offset;
};

} // namespace Tavik
