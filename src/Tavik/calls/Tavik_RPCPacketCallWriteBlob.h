#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of writeBlob: the blob, a copy of the bytes to write and the
// offset at which they go.
class RPCPacketCallWriteBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallWriteBlob(Token, const BlobId &blobId, Blob data, unsigned long long offset);

  // "52554730-81dc-486e-954b-44d0794d1717", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallWriteBlob> make(const BlobId &blobId, Blob data,
                                                      unsigned long long offset);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }
  const Blob &data() const { return _data; }
  unsigned long long offset() const { return _offset; }

private:
  BlobId _blobId;
  Blob _data;
  unsigned long long _offset;
};

} // namespace Tavik
