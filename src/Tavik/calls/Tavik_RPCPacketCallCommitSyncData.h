#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <set>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of syncData(commitIds): the commits to gather, with codec and digest.
class RPCPacketCallCommitSyncData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCommitSyncData(Token, std::set<CommitId> commitIds);

  // "17add7d7-e22c-4648-a426-1a60ecd59659", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCommitSyncData> make(std::set<CommitId> commitIds);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<CommitId> &commitIds() const { return _commitIds; }

private:
  std::set<CommitId> _commitIds;
};

} // namespace Tavik
