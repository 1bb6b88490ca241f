#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields one typed value, as the whole output of the value encoder
// for it (no type information: the receiver decodes it against the type it expects).
class RPCPacketReturnValue : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnValue(Token, Blob value);

  // "95b9d325-600b-4955-8318-8e9434de16ac", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnValue> make(Blob value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const Blob &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  Blob takeValue() { return std::move(_value); }

private:
  Blob _value;
};

} // namespace Tavik
