#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"
#include "Tavik_UUId.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;
class StreamWriting;

// The answer of a call that yields an id.
class RPCPacketReturnUUId : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  RPCPacketReturnUUId(Token, const UUId &value);

  // "eaf77e55-8613-4495-968d-c52ee5d2ee62", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketReturnUUId> make(const UUId &value);
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);

  void write(const std::shared_ptr<StreamWriting> &stream) const override;
  std::string representation() const override;

  const UUId &value() const { return _value; }

private:
  UUId _value;
};

} // namespace Tavik
