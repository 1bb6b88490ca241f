#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Definitions.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The call of extendDefinitions: the registry to merge into the stored one
// (null travels as null). Its log text is the name alone.
class RPCPacketCallExtendDefinitions : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketCallExtendDefinitions(Token, std::shared_ptr<Definitions const> definitions);

  // "3f969b7e-1a36-4233-9d2a-4b049330f28d", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallExtendDefinitions> make(std::shared_ptr<Definitions const> definitions);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const std::shared_ptr<Definitions const> &definitions() const { return _definitions; }

private:
  std::shared_ptr<Definitions const> _definitions;
};

} // namespace Tavik
