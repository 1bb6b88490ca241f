#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields an integer or nothing.
class RPCPacketReturnOptionalInt64 : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnOptionalInt64(Token, const std::optional<int64_t> &value);

  // "2380e33a-4477-4e37-8b5b-fbbc3ee43b61", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnOptionalInt64> make(const std::optional<int64_t> &value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::optional<int64_t> &value() const { return _value; }

private:
  std::optional<int64_t> _value;
};

} // namespace Tavik
