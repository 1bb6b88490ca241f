#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields a signed 64-bit integer.
class RPCPacketReturnInt64 : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnInt64(Token, int64_t value);

  // "62ae3b93-a530-43cc-a63d-aeaa528ad52d", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnInt64> make(int64_t value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const int64_t &value() const { return _value; }

private:
  int64_t _value;
};

} // namespace Tavik
