#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a bool.
class RPCPacketReturnBool : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnBool(Token, bool value);

  // "b0a14f40-b9b6-47ee-a08a-ebbe0333c688", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnBool> make(bool value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const bool &value() const { return _value; }

private:
  bool _value;
};

} // namespace Tavik
