#pragma once

#include "Tavik_Cxx20Check.h"

#include "Tavik_RPCPacket.h"

#include <memory>
#include <string>

namespace Tavik {

class StreamReading;

// The call of the names of the databases a document-database server offers.
// No fields.
class RPCPacketCallDatabases : public RPCPacket {
  struct Token {
    explicit Token() = default;
  };

public:
  explicit RPCPacketCallDatabases(Token);

  // "6f9c1c93-4c7c-417a-a71c-9ea13cad530f", parsed when the module loads.
  static const UUId PacketId;

  static std::shared_ptr<RPCPacketCallDatabases> make();
  // The decoder: reads the fields in the order write writes them.
  static std::shared_ptr<RPCPacket> read(const std::shared_ptr<StreamReading> &stream);
};

} // namespace Tavik
