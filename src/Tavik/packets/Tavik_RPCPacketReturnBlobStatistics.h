#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields blob statistics (null when absent).
class RPCPacketReturnBlobStatistics : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnBlobStatistics(Token, std::shared_ptr<BlobStatistics> value);

  // "0601d135-c3d8-485c-9db9-83a588286b49", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnBlobStatistics> make(std::shared_ptr<BlobStatistics> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<BlobStatistics> &value() const { return _value; }

private:
  std::shared_ptr<BlobStatistics> _value;
};

} // namespace Tavik
