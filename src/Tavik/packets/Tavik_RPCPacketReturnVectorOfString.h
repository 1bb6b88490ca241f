#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields strings.
class RPCPacketReturnVectorOfString : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnVectorOfString(Token, std::vector<std::string> value);

  // "667205eb-1a75-4a6d-bb6e-c0065c42af94", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnVectorOfString> make(std::vector<std::string> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::vector<std::string> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::vector<std::string> takeValue() { return std::move(_value); }

private:
  std::vector<std::string> _value;
};

} // namespace Tavik
