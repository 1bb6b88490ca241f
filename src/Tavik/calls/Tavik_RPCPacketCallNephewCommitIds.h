#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of nephewCommitIds(commitId).
class RPCPacketCallNephewCommitIds : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallNephewCommitIds(Token, const CommitId &commitId);

  // "31916f86-d3e3-4b08-b1a6-9b3ed7b5b899", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallNephewCommitIds> make(const CommitId &commitId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const CommitId &commitId() const { return _commitId; }

private:
  CommitId _commitId;
};

} // namespace Tavik
