#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a commit header (null when absent).
class RPCPacketReturnCommitHeader : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnCommitHeader(Token, std::shared_ptr<CommitHeader> value);

  // "3cbf3294-6bb9-4265-8172-fc7af62f1d09", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnCommitHeader> make(std::shared_ptr<CommitHeader> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<CommitHeader> &value() const { return _value; }

private:
  std::shared_ptr<CommitHeader> _value;
};

} // namespace Tavik
