#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitRecords.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields the commits of a synchronisation (null when absent).
class RPCPacketReturnCommitSyncData : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnCommitSyncData(Token, std::shared_ptr<CommitSyncData> value);

  // "a5118032-425a-4f13-b7a6-43d7fa991e00", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnCommitSyncData> make(std::shared_ptr<CommitSyncData> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<CommitSyncData> &value() const { return _value; }

private:
  std::shared_ptr<CommitSyncData> _value;
};

} // namespace Tavik
