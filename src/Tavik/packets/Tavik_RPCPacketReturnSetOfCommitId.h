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

// The answer of a call that yields a set of commit ids.
class RPCPacketReturnSetOfCommitId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnSetOfCommitId(Token, std::set<CommitId> value);

  // "6beb8e29-308b-484d-9306-237e1b405ee7", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnSetOfCommitId> make(std::set<CommitId> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<CommitId> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::set<CommitId> takeValue() { return std::move(_value); }

private:
  std::set<CommitId> _value;
};

} // namespace Tavik
