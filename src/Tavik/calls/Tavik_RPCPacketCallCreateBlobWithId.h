#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobId.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of a commit database's createBlob: the id, the layout and the
// bytes.
class RPCPacketCallCreateBlobWithId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCreateBlobWithId(Token, const BlobId &blobId, const BlobLayout &blobLayout, Blob blob);

  // "582ad65a-c637-4d28-8583-de843c0105d4", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCreateBlobWithId> make(const BlobId &blobId,
                                                             const BlobLayout &blobLayout, Blob blob);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &blobId() const { return _blobId; }
  const BlobLayout &blobLayout() const { return _blobLayout; }
  const Blob &blob() const { return _blob; }

private:
  BlobId _blobId;
  BlobLayout _blobLayout;
  Blob _blob;
};

} // namespace Tavik
