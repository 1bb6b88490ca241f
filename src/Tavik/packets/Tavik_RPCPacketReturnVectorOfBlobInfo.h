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

// The answer of a call that yields blob infos (items may be null).
class RPCPacketReturnVectorOfBlobInfo : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnVectorOfBlobInfo(Token, std::vector<std::shared_ptr<BlobInfo>> value);

  // "447db0b9-3307-4c93-b4fd-954e176f7a06", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnVectorOfBlobInfo> make(std::vector<std::shared_ptr<BlobInfo>> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::vector<std::shared_ptr<BlobInfo>> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::vector<std::shared_ptr<BlobInfo>> takeValue() { return std::move(_value); }

private:
  std::vector<std::shared_ptr<BlobInfo>> _value;
};

} // namespace Tavik
