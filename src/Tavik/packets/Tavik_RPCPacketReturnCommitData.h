#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a commit (null when absent).
class RPCPacketReturnCommitData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnCommitData(Token, std::shared_ptr<CommitData> value);

  // "49fab78b-29d4-424e-bbb3-b0dbcf89efd2", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnCommitData> make(std::shared_ptr<CommitData> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<CommitData> &value() const { return _value; }

private:
  std::shared_ptr<CommitData> _value;
};

} // namespace Tavik
