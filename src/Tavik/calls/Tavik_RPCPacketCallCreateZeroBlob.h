#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of createZeroBlob: the id, the layout and the size of a blob of
// zeros to fill later.
class RPCPacketCallCreateZeroBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCreateZeroBlob(Token, const BlobId &blobId, const BlobLayout &blobLayout,
                              unsigned long long size);

  // "cb0e4108-87c8-43a7-9952-0310038a5f68", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCreateZeroBlob> make(const BlobId &blobId, const BlobLayout &blobLayout,
                                                           unsigned long long size);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }
  const BlobLayout &blobLayout() const { return _blobLayout; }
  unsigned long long size() const { return _size; }

private:
  BlobId _blobId;
  BlobLayout _blobLayout;
  unsigned long long _size;
};

} // namespace Tavik
