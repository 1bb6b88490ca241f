#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Definitions.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a registry (null when absent).
class RPCPacketReturnDefinitions : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnDefinitions(Token, std::shared_ptr<Definitions const> value);

  // "c094c109-47a8-4829-81d4-3d54c8355f3a", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnDefinitions> make(std::shared_ptr<Definitions const> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<Definitions const> &value() const { return _value; }

private:
  std::shared_ptr<Definitions const> _value;
};

} // namespace Tavik
