#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobLayout.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobStreamCreate: the layout and total size of a blob written
// in pieces.
class RPCPacketCallBlobStreamCreate : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobStreamCreate(Token, const BlobLayout &blobLayout, unsigned long long size);

  // "2e082567-667f-4aff-8bf5-acb870ba7fac", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobStreamCreate> make(const BlobLayout &blobLayout,
                                                             unsigned long long size);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobLayout &blobLayout() const { return _blobLayout; }
  unsigned long long size() const { return _size; }

private:
  BlobLayout _blobLayout;
  unsigned long long _size;
};

} // namespace Tavik
