#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of commitHeader(commitId).
class RPCPacketCallCommitHeader : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCommitHeader(Token, const CommitId &commitId);

  // "4490628e-bf12-41da-bf6d-8e0ea8ed931f", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCommitHeader> make(const CommitId &commitId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const CommitId &commitId() const { return _commitId; }

private:
  CommitId _commitId;
};

} // namespace Tavik
