#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a blob's info (null when absent).
class RPCPacketReturnBlobInfo : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnBlobInfo(Token, std::shared_ptr<BlobInfo> value);

  // "9ae34674-7127-4dc3-9de1-d3ad9f5a3945", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnBlobInfo> make(std::shared_ptr<BlobInfo> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<BlobInfo> &value() const { return _value; }

private:
  std::shared_ptr<BlobInfo> _value;
};

} // namespace Tavik
