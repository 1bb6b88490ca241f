#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_Key.h"
#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields document keys.
class RPCPacketReturnVectorOfKey : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnVectorOfKey(Token, std::vector<Key> value);

  // "512304cd-5a9e-4fcd-84ff-959182206c7f", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnVectorOfKey> make(std::vector<Key> value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::vector<Key> &value() const { return _value; }
  // Moves the value out, leaving it empty: only for the holder of the one
  // reference to an answer (the client-side call helpers).
  std::vector<Key> takeValue() { return std::move(_value); }

private:
  std::vector<Key> _value;
};

} // namespace Tavik
