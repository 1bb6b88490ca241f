#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Blob.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a blob.
class RPCPacketReturnBlob : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnBlob(Token, Blob value);

  // "64656673-ea6e-4273-9f2b-1b698302b8b6", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnBlob> make(Blob value);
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
