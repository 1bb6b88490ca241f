#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of deleteCommit(commitId).
class RPCPacketCallDeleteCommit : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallDeleteCommit(Token, const CommitId &commitId);

  // "2be08c62-343b-478c-b59b-4b6e5c754fc9", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDeleteCommit> make(const CommitId &commitId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const CommitId &commitId() const { return _commitId; }

private:
  CommitId _commitId;
};

} // namespace Tavik
