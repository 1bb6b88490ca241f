#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a blob id.
class RPCPacketReturnBlobId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnBlobId(Token, const BlobId &value);

  // "d55d6446-5450-489d-b4fd-6cce84763efd", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnBlobId> make(const BlobId &value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const BlobId &value() const { return _value; }

private:
  BlobId _value;
};

} // namespace Tavik
