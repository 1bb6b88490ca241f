#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <optional>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a string or nothing.
class RPCPacketReturnOptionalString : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnOptionalString(Token, std::optional<std::string> value);

  // "c05107e7-2503-4f37-aa1e-02d8061b8d64", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnOptionalString> make(std::optional<std::string> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::optional<std::string> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::optional<std::string> takeValue() { return std::move(_value); }

private:
  std::optional<std::string> _value;
};

} // namespace Tavik
