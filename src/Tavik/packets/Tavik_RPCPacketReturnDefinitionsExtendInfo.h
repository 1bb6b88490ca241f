#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Definitions.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields what an extension of a registry added.
class RPCPacketReturnDefinitionsExtendInfo : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnDefinitionsExtendInfo(Token, Definitions::ExtendInfo value);

  // "a440a17e-bac4-4d92-917a-7b234b7a9514", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnDefinitionsExtendInfo> make(Definitions::ExtendInfo value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;

  const Definitions::ExtendInfo &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  Definitions::ExtendInfo takeValue() { return std::move(_value); }

private:
  Definitions::ExtendInfo _value;
};

} // namespace Tavik
