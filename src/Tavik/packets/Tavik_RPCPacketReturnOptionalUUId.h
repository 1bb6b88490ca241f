#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"
#include "Tavik_UUId.h"

#include <memory>
#include <optional>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields an id or nothing.
class RPCPacketReturnOptionalUUId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnOptionalUUId(Token, const std::optional<UUId> &value);

  // "802c0876-571a-4844-aa47-5344d808b9ce", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnOptionalUUId> make(const std::optional<UUId> &value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const std::optional<UUId> &value() const { return _value; }

private:
  std::optional<UUId> _value;
};

} // namespace Tavik
