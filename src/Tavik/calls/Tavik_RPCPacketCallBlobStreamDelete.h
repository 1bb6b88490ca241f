#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobStreamDelete: the stream to drop.
class RPCPacketCallBlobStreamDelete : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobStreamDelete(Token, const UUId &streamId);

  // "59846c5f-2689-4283-8f27-6632f5f1398f", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobStreamDelete> make(const UUId &streamId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &streamId() const { return _streamId; }

private:
  UUId _streamId;
};

} // namespace Tavik
