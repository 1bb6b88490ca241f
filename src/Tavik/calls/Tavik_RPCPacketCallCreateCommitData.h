#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of createCommitData(commitData): a complete commit, stored unchanged.
class RPCPacketCallCreateCommitData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallCreateCommitData(Token, std::shared_ptr<CommitData> commitData);

  // "b41eda68-c925-4169-a938-a53af51837d2", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallCreateCommitData> make(std::shared_ptr<CommitData> commitData);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  // Null when the peer sent none.
  const std::shared_ptr<CommitData> &commitData() const { return _commitData; }

private:
  std::shared_ptr<CommitData> _commitData;
};

} // namespace Tavik
