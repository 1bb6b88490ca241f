#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_BlobLayout.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of a document database's createBlob: the layout and the bytes;
// the server computes the id.
class RPCPacketCallCreateBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCreateBlob(Token, const BlobLayout &blobLayout, Blob blob);

  // "b1ac4163-44f1-4a34-bb71-05e6192c2dc3", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCreateBlob> make(const BlobLayout &blobLayout, Blob blob);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobLayout &blobLayout() const { return _blobLayout; }
  const Blob &blob() const { return _blob; }

private:
  BlobLayout _blobLayout;
  Blob _blob;
};

} // namespace Tavik
