#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of commitData(commitId): one commit, header and opcodes.
class RPCPacketCallCommitData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCommitData(Token, const CommitId &commitId);

  // "d50b10a1-28d1-4461-bdac-61569b5c5e8b", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCommitData> make(const CommitId &commitId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const CommitId &commitId() const { return _commitId; }

private:
  CommitId _commitId;
};

} // namespace Tavik
