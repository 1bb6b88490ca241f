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

// The call of commitDatas(commitIds): the commits of a set.
class RPCPacketCallCommitDatas : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCommitDatas(Token, std::set<CommitId> commitIds);

  // "51a9841a-ea15-4c9a-921f-e20b8cc037f0", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCommitDatas> make(std::set<CommitId> commitIds);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<CommitId> &commitIds() const { return _commitIds; }

private:
  std::set<CommitId> _commitIds;
};

} // namespace Tavik
