#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a string.
class RPCPacketReturnString : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnString(Token, std::string value);

  // "a0af999c-566a-4e99-9530-fc27172eaaee", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnString> make(std::string value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::string &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::string takeValue() { return std::move(_value); }

private:
  std::string _value;
};

} // namespace Tavik
