#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <optional>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a blob or nothing.
class RPCPacketReturnOptionalBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnOptionalBlob(Token, std::optional<Blob> value);

  // "e4d771f5-7227-45fb-9e8e-10aa0822052d", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnOptionalBlob> make(std::optional<Blob> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::optional<Blob> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::optional<Blob> takeValue() { return std::move(_value); }

private:
  std::optional<Blob> _value;
};

} // namespace Tavik
