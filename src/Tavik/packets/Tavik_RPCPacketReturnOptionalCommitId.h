#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_CommitId.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <optional>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a commit id or nothing.
class RPCPacketReturnOptionalCommitId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnOptionalCommitId(Token, const std::optional<CommitId> &value);

  // "b34c6b42-b9c4-4154-999a-8bd19312fba4", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnOptionalCommitId> make(const std::optional<CommitId> &value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::optional<CommitId> &value() const { return _value; }

private:
  std::optional<CommitId> _value;
};

} // namespace Tavik
