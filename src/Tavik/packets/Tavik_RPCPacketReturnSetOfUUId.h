#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"
#include "Tavik_UUId.h"

#include <memory>
#include <set>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a set of ids.
class RPCPacketReturnSetOfUUId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnSetOfUUId(Token, std::set<UUId> value);

  // "3285d794-8e0b-4d35-92b0-abbf63d3c1db", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnSetOfUUId> make(std::set<UUId> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::set<UUId> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::set<UUId> takeValue() { return std::move(_value); }

private:
  std::set<UUId> _value;
};

} // namespace Tavik
