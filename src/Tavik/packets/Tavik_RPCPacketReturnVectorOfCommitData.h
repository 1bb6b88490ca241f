#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields commits (items may be null).
class RPCPacketReturnVectorOfCommitData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnVectorOfCommitData(Token, std::vector<std::shared_ptr<CommitData>> value);

  // "61848ea0-be00-421e-a0d0-555554cb13fe", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnVectorOfCommitData>
  make(std::vector<std::shared_ptr<CommitData>> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::vector<std::shared_ptr<CommitData>> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::vector<std::shared_ptr<CommitData>> takeValue() { return std::move(_value); }

private:
  std::vector<std::shared_ptr<CommitData>> _value;
};

} // namespace Tavik
