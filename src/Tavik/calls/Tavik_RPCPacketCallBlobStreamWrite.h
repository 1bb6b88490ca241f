#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobStreamWrite: the stream, a copy of the bytes to append and
// the offset at which they go.
class RPCPacketCallBlobStreamWrite : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobStreamWrite(Token, const UUId &streamId, Blob data, unsigned long long offset);

  // "6b2bc841-475f-45f4-8acb-d396eae19be6", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobStreamWrite> make(const UUId &streamId, Blob data,
                                                            unsigned long long offset);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &streamId() const { return _streamId; }
  const Blob &data() const { return _data; }
  unsigned long long offset() const { return _offset; }

private:
  UUId _streamId;
  Blob _data;
  unsigned long long _offset;
};

} // namespace Tavik
