#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of childrenCommitIds(commitId): the commits whose parent is the commit.
class RPCPacketCallChildrenCommitIds : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallChildrenCommitIds(Token, const CommitId &commitId);

  // "47778c09-18f5-4e6e-b62d-c0ed01639e81", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallChildrenCommitIds> make(const CommitId &commitId);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const CommitId &commitId() const { return _commitId; }

private:
  CommitId _commitId;
};

} // namespace Tavik
