#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of blobRead: size bytes of the stored blob of a row id; the
// buffer stays with the caller.
class RPCPacketCallBlobRead : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallBlobRead(Token, long long rowId, unsigned long long size);

  // "35a21530-bc00-43b0-a838-8dd9c8447d32", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallBlobRead> make(long long rowId, unsigned long long size);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  long long rowId() const { return _rowId; }
  unsigned long long size() const { return _size; }

private:
  long long _rowId;
  unsigned long long _size;
};

} // namespace Tavik
