#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_BlobRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields blobs with their bytes (items may be null).
class RPCPacketReturnVectorOfBlobData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnVectorOfBlobData(Token, std::vector<std::shared_ptr<BlobData>> value);

  // "5097682e-8a87-4410-9c63-1893abba8e96", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnVectorOfBlobData> make(std::vector<std::shared_ptr<BlobData>> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::vector<std::shared_ptr<BlobData>> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::vector<std::shared_ptr<BlobData>> takeValue() { return std::move(_value); }

private:
  std::vector<std::shared_ptr<BlobData>> _value;
};

} // namespace Tavik
